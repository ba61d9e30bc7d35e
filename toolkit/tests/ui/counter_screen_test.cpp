// A small stateful screen driven end to end through the headless binding.
#include <gtest/gtest.h>

#include "tovela/testing/view_tester.h"
#include "tovela/ui/ui.h"

namespace {

using namespace tovela::ui;
using tovela::testing::ViewTester;
namespace find = tovela::testing::find;

// Each mount gets its own CounterPageState from createState, so the count lives in that state.
class CounterPage : public StatefulView {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class CounterPageState : public State<CounterPage> {
 public:
  AnyView build(BuildContext&) override {
    // The label is rebuilt from count_ on every build. Tapping "Add" only changes count_ through
    // setState.
    return Column({.children = {
                       RawText({.text = "Count: " + std::to_string(count_)}),
                       GestureDetector({.onTap = [this] { setState([this] { ++count_; }); },
                                        .child = RawText({.text = "Add"})}),
                   }});
  }

 private:
  int count_ = 0;
};

std::shared_ptr<StateBase> CounterPage::createState() const {
  return std::make_shared<CounterPageState>();
}

TEST(CounterScreen, TappingTheButtonShowsTheNewCountAfterTheNextFrame) {
  ViewTester tester;
  tester.pumpView(CounterPage());
  EXPECT_TRUE(tester.exists(find::text("Count: 0")));

  EXPECT_TRUE(tester.tap(find::text("Add")));
  // tap returns true when the finder matched. The label is still the old one because the rebuild
  // happens on the next pump, not during the tap.
  EXPECT_TRUE(tester.exists(find::text("Count: 0"))) << "rebuilds wait for the next frame";

  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Count: 1")));
  // Texts are listed in the column's order, label first.
  EXPECT_EQ(tester.visibleTexts(), (std::vector<std::string>{"Count: 1", "Add"}));
}

}  // namespace
