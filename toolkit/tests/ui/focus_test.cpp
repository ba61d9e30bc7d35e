// Keyboard focus: traversal in reading order, key and text routing, leaving the tree.
#include <gtest/gtest.h>

#include "probe_views.h"
#include "tovela/testing/view_tester.h"

namespace {

using namespace probe;
using tovela::testing::ViewTester;
namespace find = tovela::testing::find;

// A grid of focusable cells, each a named 40 × 20 box; rows are given top to bottom.
class FocusGrid {
 public:
  // Nodes are stored in row-major order. They are held by unique_ptr so their addresses, which the
  // Focus views keep, stay put while nodes_ grows.
  explicit FocusGrid(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {
    for (auto& row : rows_)
      for (auto& name : row) nodes_.emplace_back(name, std::make_unique<FocusNode>());
  }

  // index walks nodes_ in the same row-major order as the constructor, so each cell gets its own
  // node. Rows and cells are spaced 10 apart.
  AnyView view(TextDirection direction) {
    std::vector<AnyView> rowViews;
    size_t index = 0;
    for (auto& row : rows_) {
      std::vector<AnyView> cells;
      for (size_t i = 0; i < row.size(); ++i, ++index) {
        // Cells of one row differ a little in height: a row is still one row.
        cells.push_back(Focus({.node = nodes_[index].second.get(),
                               .child = SizedBox({.width = 40, .height = 20.0f + float(i)})}));
      }
      rowViews.push_back(Row({.spacing = 10, .children = std::move(cells)}));
    }
    return Directionality({.direction = direction,
                           .child = Column({.spacing = 10, .children = std::move(rowViews)})});
  }

  // Returns the name of the first node that has focus, or "none".
  std::string focused() const {
    for (auto& [name, node] : nodes_)
      if (node->hasFocus()) return name;
    return "none";
  }

  // A linear search that throws out_of_range for an unknown name.
  FocusNode& node(const std::string& name) {
    for (auto& [n, node] : nodes_)
      if (n == name) return *node;
    throw std::out_of_range(name);
  }

 private:
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::pair<std::string, std::unique_ptr<FocusNode>>> nodes_;
};

// Sends Tab with the given modifiers the given number of times, recording the focused cell after
// each press.
std::vector<std::string> tabThrough(ViewTester& tester, FocusGrid& grid, int presses,
                                    KeyModifiers modifiers = KeyModifiers::None) {
  std::vector<std::string> seen;
  for (int i = 0; i < presses; ++i) {
    tester.sendKey(LogicalKey::Tab, modifiers);
    seen.push_back(grid.focused());
  }
  return seen;
}

using Strings = std::vector<std::string>;

TEST(FocusTraversal, TabFollowsReadingOrderAndWrapsAround) {
  struct Case {
    TextDirection direction;
    KeyModifiers modifiers;
    Strings order;
  };
  // With rows {a, b, c} and {d}, Tab starts at a and wraps from d back to a, while Shift starts at
  // d and goes backward. Right-to-left gives the same names, since each row is read from its start
  // edge, where its first child stands.
  const Case cases[] = {
      {TextDirection::LeftToRight, KeyModifiers::None, {"a", "b", "c", "d", "a"}},
      {TextDirection::RightToLeft, KeyModifiers::None, {"a", "b", "c", "d", "a"}},
      {TextDirection::LeftToRight, KeyModifiers::Shift, {"d", "c", "b", "a", "d"}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh grid and tester, so no focus carries over between cases.
    FocusGrid grid(std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"d"}});
    ViewTester tester;
    tester.pumpView(grid.view(c.direction));
    EXPECT_EQ(tabThrough(tester, grid, 5, c.modifiers), c.order);
  }
}

TEST(FocusTraversal, RightToLeftReadsFromTheRightEdge) {
  FocusGrid grid(std::vector<std::vector<std::string>>{{"a", "b"}});
  ViewTester tester;
  tester.pumpView(grid.view(TextDirection::RightToLeft));
  // In right-to-left text the row's first child "a" stands at the right and is read first.
  auto order = tester.binding().focusManager().traversalOrder();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], &grid.node("a"));
  // The first Focus found, a, lies to the right of the second.
  EXPECT_GT(tester.findAll(find::byType<Focus>())[0]->renderBox()->globalRect().x,
            tester.findAll(find::byType<Focus>())[1]->renderBox()->globalRect().x);
}

TEST(FocusRouting, KeysBubbleOutwardUntilHandledAndTextGoesToTheFocusedNode) {
  FocusNode outer, inner;
  std::vector<std::string> log;
  ViewTester tester;
  // inner handles only Enter. Escape is ignored there and bubbles to outer, which handles every
  // key.
  tester.pumpView(Focus(
      {.node = &outer,
       .onKey =
           [&](const KeyEvent& e) {
             log.push_back("outer " + std::to_string(int(e.key)));
             return KeyResult::Handled;
           },
       .child =
           Focus({.node = &inner,
                  .onKey =
                      [&](const KeyEvent& e) {
                        log.push_back("inner " + std::to_string(int(e.key)));
                        return e.key == LogicalKey::Enter ? KeyResult::Handled : KeyResult::Ignored;
                      },
                  .onText = [&](std::string_view t) { log.push_back("text " + std::string(t)); },
                  .child = SizedBox({.width = 10, .height = 10})})}));
  // Focus goes to inner first, so keys reach it before outer.
  inner.requestFocus();
  tester.binding().handleKey({.key = LogicalKey::Enter});
  tester.binding().handleKey({.key = LogicalKey::Escape});
  // The non-ASCII text arrives whole, in one onText call, at the focused node.
  tester.typeText("سلام");
  EXPECT_EQ(log, (Strings{"inner " + std::to_string(int(LogicalKey::Enter)),
                          "inner " + std::to_string(int(LogicalKey::Escape)),
                          "outer " + std::to_string(int(LogicalKey::Escape)), "text سلام"}));
}

TEST(FocusLifecycle, ARequestBeforeMountingTakesEffectAfterTheFrame) {
  FocusNode node;
  std::vector<bool> changes;
  // The request is made before the node is in any tree. It takes effect once pumpView mounts the
  // node, reporting true and then false on unfocus.
  node.requestFocus();
  ViewTester tester;
  tester.pumpView(Focus({.node = &node,
                         .onFocusChange = [&](bool f) { changes.push_back(f); },
                         .child = SizedBox({.width = 10, .height = 10})}));
  EXPECT_TRUE(node.hasFocus());
  node.unfocus();
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(FocusLifecycle, AFocusedNodeThatLeavesTheTreeLosesTheFocusAndTheTextInput) {
  FocusNode node;
  ViewTester tester;
  // screen(false) drops the Focus view, so the node leaves the tree.
  auto screen = [&](bool field) -> AnyView {
    if (!field) return SizedBox({});
    return Focus({.node = &node,
                  .textInput = TextInputConfig{.keyboardType = KeyboardType::EmailAddress},
                  .child = SizedBox({.width = 10, .height = 10})});
  };
  tester.pumpView(screen(true));
  node.requestFocus();
  // Focusing a node with a textInput config opens the platform's text input with that keyboard
  // type.
  ASSERT_TRUE(tester.platform().textInput().has_value());
  EXPECT_EQ(tester.platform().textInput()->keyboardType, KeyboardType::EmailAddress);

  tester.pumpView(screen(false));
  EXPECT_FALSE(node.hasFocus());
  EXPECT_FALSE(tester.platform().textInput().has_value());
  tester.sendKey(LogicalKey::Tab);  // nothing focusable is left: no crash, no focus
  // After Tab with nothing focusable left, no node holds focus.
  EXPECT_EQ(tester.binding().focusManager().focusedNode(), nullptr);
}

}  // namespace
