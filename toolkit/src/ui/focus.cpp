/*
 * Keeps keyboard focus for the element tree. A FocusNode is linked to a FocusElement and to the
 * binding's FocusManager while its Focus view is mounted. The manager holds the attached elements,
 * the focused node, and a flag for requests made before a node was attached; drawFrame applies
 * those requests after painting. A focus change tells the old element before the new one, then
 * sends the focused element's text input config to the platform. Keys bubble from the focused
 * element up its parentFocus chain, and an unhandled Tab moves focus in reading order. Text goes
 * only to the focused element.
 */
#include "tovela/ui/focus.h"

#include <algorithm>
#include <stdexcept>

#include "focus_element.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/platform.h"
#include "tovela/ui/render_box.h"
#include "tovela/ui/view_binding.h"

namespace tovela::ui {

// ---- FocusNode

FocusNode::FocusNode() = default;

// Tells the manager, which drops the focus if this node held it, and the element, whose node()
// then reads null so a later detach stops after unlisting it.
FocusNode::~FocusNode() {
  if (manager_) manager_->nodeDestroyed(*this);
  if (element_) element_->nodeDestroyed();
}

bool FocusNode::hasFocus() const {
  return manager_ && manager_->focusedNode() == this;
}

// Without a manager the request is only remembered; attach sees the flag and applyPendingRequests
// turns it into focus after the next frame.
void FocusNode::requestFocus() {
  if (manager_) {
    manager_->requestFocus(*this);
  } else {
    focusRequested_ = true;
  }
}

// Clears a remembered request too, so a node asked for before attaching will not take focus later.
void FocusNode::unfocus() {
  focusRequested_ = false;
  if (hasFocus()) manager_->focus(nullptr);
}

// ---- FocusManager

FocusManager::FocusManager(Platform& platform) : platform_(platform) {}

// Nodes that outlive the manager are cut loose, so their destructors and requestFocus no longer
// reach it.
FocusManager::~FocusManager() {
  for (FocusElement* element : attached_) {
    if (FocusNode* node = element->node()) node->manager_ = nullptr;
  }
}

void FocusManager::focus(FocusNode* node) {
  // A node not in the tree cannot hold focus yet; the request is kept on the node instead.
  if (node && !node->element_) {
    node->focusRequested_ = true;
    return;
  }
  if (node == focused_) return;
  FocusNode* previous = focused_;
  focused_ = node;
  if (node) node->focusRequested_ = false;
  // The element losing focus is told before the new one gains it, and each handler sees focused_
  // already updated.
  if (previous && previous->element_) previous->element_->focusChanged(false);
  if (node) node->element_->focusChanged(true);
  sendTextInputConfig();
}

void FocusManager::requestFocus(FocusNode& node) {
  focus(&node);
}

void FocusManager::sendTextInputConfig() {
  // With no focused node, or no textInput in its props, the platform is sent nullopt.
  if (focused_ && focused_->element_ && focused_->element_->props().textInput) {
    platform_.setTextInput(focused_->element_->props().textInput);
  } else {
    platform_.setTextInput(std::nullopt);
  }
}

void FocusManager::attach(FocusElement& element) {
  attached_.push_back(&element);
  FocusNode* node = element.node();
  node->element_ = &element;
  node->manager_ = this;
  // Only raises the flag; the request is applied after the frame, once the tree is built and laid
  // out.
  if (node->focusRequested_) pendingRequests_ = true;
}

void FocusManager::detach(FocusElement& element) {
  // Runs even when the node was destroyed first (node() null), so the element never stays listed.
  std::erase(attached_, &element);
  FocusNode* node = element.node();
  if (!node) return;
  node->element_ = nullptr;
  if (focused_ == node) {
    // The node left the tree: it loses the focus without being told.
    focused_ = nullptr;
    sendTextInputConfig();
  }
  node->manager_ = nullptr;
}

void FocusManager::configChanged(FocusElement& element) {
  // Lets a rebuilt Focus view change its text input config while focused, without a focus change.
  if (focused_ && focused_->element_ == &element) sendTextInputConfig();
}

void FocusManager::nodeDestroyed(FocusNode& node) {
  if (focused_ == &node) {
    focused_ = nullptr;
    sendTextInputConfig();
  }
}

void FocusManager::applyPendingRequests() {
  if (!pendingRequests_) return;
  pendingRequests_ = false;
  FocusNode* wanted = nullptr;
  // When several attached nodes asked for focus, the last one in attach order wins.
  for (FocusElement* element : attached_) {
    if (element->node() && element->node()->focusRequested_) wanted = element->node();
  }
  if (wanted) focus(wanted);
}

std::vector<FocusNode*> FocusManager::traversalOrder() const {
  struct Item {
    FocusNode* node;
    Rect rect;
  };
  std::vector<Item> items;
  // Row direction comes from the first listed element, or from the focused element when it is
  // listed.
  TextDirection direction = TextDirection::LeftToRight;
  bool directionChosen = false;
  for (FocusElement* element : attached_) {
    // Skipped nodes and boxes with zero width or height, including those never given a render box,
    // cannot be reached by Tab.
    if (!element->node() || element->props().traversal == FocusTraversal::Skip) continue;
    RenderBox* box = element->renderBox();
    if (!box || box->size().width <= 0 || box->size().height <= 0) continue;
    items.push_back({element->node(), box->globalRect()});
    if (!directionChosen || element->node() == focused_) {
      direction = element->direction();
      directionChosen = true;
    }
  }
  // Reading order: rows from the top; a box whose vertical centre lies within a row's first
  // box belongs to that row; within a row, from the start side.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.rect.y < b.rect.y; });
  std::vector<FocusNode*> order;
  order.reserve(items.size());
  for (size_t rowStart = 0; rowStart < items.size();) {
    const Rect& first = items[rowStart].rect;
    size_t rowEnd = rowStart + 1;
    while (rowEnd < items.size() && items[rowEnd].rect.center().y < first.bottom()) ++rowEnd;
    auto begin = items.begin() + static_cast<std::ptrdiff_t>(rowStart);
    auto end = items.begin() + static_cast<std::ptrdiff_t>(rowEnd);
    if (direction == TextDirection::LeftToRight) {
      std::stable_sort(begin, end,
                       [](const Item& a, const Item& b) { return a.rect.x < b.rect.x; });
    } else {
      // Right to left, a row is ordered by right edge, largest first.
      std::stable_sort(
          begin, end, [](const Item& a, const Item& b) { return a.rect.right() > b.rect.right(); });
    }
    for (auto it = begin; it != end; ++it) order.push_back(it->node);
    rowStart = rowEnd;
  }
  return order;
}

bool FocusManager::moveFocus(TraversalDirection direction) {
  std::vector<FocusNode*> order = traversalOrder();
  if (order.empty()) return false;
  // Example with 3 nodes: focus on index 0 going backward gives (0 + 3 - 1) % 3 = 2, the last
  // node; with no listed focus, forward starts at 0 and backward at 2.
  auto it = std::find(order.begin(), order.end(), focused_);
  size_t n = order.size();
  size_t next;
  if (it == order.end()) {
    next = direction == TraversalDirection::Forward ? 0 : n - 1;
  } else {
    size_t index = static_cast<size_t>(it - order.begin());
    next = direction == TraversalDirection::Forward ? (index + 1) % n : (index + n - 1) % n;
  }
  focus(order[next]);
  return true;
}

KeyResult FocusManager::dispatchKey(const KeyEvent& event) {
  if (focused_ && focused_->element_) {
    // Handlers run from the focused element outward through its FocusElement ancestors; the first
    // Handled result stops the walk.
    for (FocusElement* f = focused_->element_; f; f = f->parentFocus()) {
      const auto& onKey = f->props().onKey;
      if (onKey && onKey(event) == KeyResult::Handled) return KeyResult::Handled;
      // A handler may have moved the focus or taken the node out of the tree.
      if (!focused_ || !focused_->element_) return KeyResult::Handled;
    }
  }
  // Any Tab action except Up moves focus; the key counts as handled even when there is nothing to
  // focus.
  if (event.key == LogicalKey::Tab && event.action != KeyAction::Up) {
    moveFocus(hasModifier(event.modifiers, KeyModifiers::Shift) ? TraversalDirection::Backward
                                                                : TraversalDirection::Forward);
    return KeyResult::Handled;
  }
  return KeyResult::Ignored;
}

void FocusManager::dispatchText(std::string_view text) {
  // Text does not bubble: only the focused element's onText sees it.
  if (!focused_ || !focused_->element_) return;
  const auto& onText = focused_->element_->props().onText;
  if (onText) onText(text);
}

// ---- FocusElement

void FocusElement::focusChanged(bool focused) const {
  if (props().onFocusChange) props().onFocusChange(focused);
}

void FocusElement::firstBuild() {
  // The nearest FocusElement ancestor becomes the parent used for key bubbling.
  for (Element* e = parent(); e; e = e->parent()) {
    if (auto* f = dynamic_cast<FocusElement*>(e)) {
      parentFocus_ = f;
      break;
    }
  }
  direction_ = Directionality::of(context());
  RenderObjectElement::firstBuild();
  // The node is attached after the base build has run.
  attachNode();
}

void FocusElement::attachNode() {
  node_ = props().node;
  if (!node_) throw std::logic_error("Focus view made without a focus node");
  // A node may belong to only one mounted Focus view; the same element attaching it again is
  // allowed.
  if (node_->element_ && node_->element_ != this) {
    throw std::logic_error("a focus node is already in the tree at another place");
  }
  binding().focusManager().attach(*this);
}

void FocusElement::didUpdate(const AnyView& oldView) {
  // A new node swaps the link: the old node is detached, losing focus silently, before the new one
  // attaches.
  if (props().node != node_) {
    binding().focusManager().detach(*this);
    attachNode();
  } else {
    binding().focusManager().configChanged(*this);
  }
  RenderObjectElement::didUpdate(oldView);
}

void FocusElement::performRebuild() {
  direction_ = Directionality::of(context());
  RenderObjectElement::performRebuild();
}

void FocusElement::willUnmount() {
  binding().focusManager().detach(*this);
}

std::unique_ptr<Element> Focus::createElement() const {
  return std::make_unique<FocusElement>();
}

Focus::Focus(FocusProps props)
    : SingleChildRenderObjectView(props.child, props.key), props_(std::move(props)) {
  props_.child = nullptr;
}

std::unique_ptr<RenderBox> Focus::createRenderBox(BuildContext&) const {
  // A plain RenderBox, which sizes itself to its only child.
  return std::make_unique<RenderBox>();
}

}  // namespace tovela::ui
