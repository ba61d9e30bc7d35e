/*
 * Builds and maintains the element tree that stands behind the views: elements are mounted,
 * updated with new views, rebuilt when dirty and unmounted. A BuildContext reaches its element
 * only through a shared anchor, which is cleared on unmount or destruction, so a context kept too
 * long throws instead of touching a freed element. An old child element is reused when type and
 * key match (canUpdate); otherwise it is retired to the binding and a new one is inflated.
 * Inherited views form a scope chain handed down at mount, and dependOnInherited records links
 * both ways so an inherited update can mark its dependents dirty and unmount can undo them.
 * RenderObjectElements own a render box and keep that box's child list in step with their child
 * elements.
 */
#include "tovela/ui/element.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "elements.h"
#include "tovela/ui/render_box.h"
#include "tovela/ui/view_binding.h"

namespace tovela::ui {

namespace {

// Sets a flag for the duration of a scope, also when the scope is left by an exception.
class FlagScope {
 public:
  // Sets the flag on construction and clears it in the destructor; it cannot be copied, so only
  // one scope resets the flag.
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// ---- BuildContext

Element& BuildContext::element() const {
  // Once unmount or the destructor clears the anchor, the context throws here instead of following
  // a stale pointer.
  if (!mounted()) {
    throw std::logic_error("BuildContext used after its place left the view tree");
  }
  return *anchor_->element;
}

ViewBinding& BuildContext::binding() const {
  return element().binding();
}

RenderBox* BuildContext::findRenderBox() const {
  return element().renderBox();
}

const View* BuildContext::dependOnInherited(std::type_index type) const {
  return element().dependOnInherited(type);
}

const View* BuildContext::findInherited(std::type_index type) const {
  return element().findInherited(type);
}

// ---- StateBase

BuildContext& StateBase::context() {
  if (!context_) throw std::logic_error("State::context() used before the state was mounted");
  return *context_;
}

// setState is allowed only while the state is Mounted and its element is not in the middle of a
// build.
void StateBase::checkCanSetState() const {
  switch (lifecycle_) {
    case StateLifecycle::Created:
      throw std::logic_error(std::string("setState() called on ") + typeid(*this).name() +
                             " before it was mounted");
    case StateLifecycle::Disposed:
      throw std::logic_error(std::string("setState() called on ") + typeid(*this).name() +
                             " after dispose(); test mounted() after waiting");
    case StateLifecycle::Mounted:
      break;
  }
  // building_ is set by the FlagScope in Element::rebuild, so a call from inside build() throws
  // here.
  if (element_->isBuilding()) {
    throw std::logic_error(std::string("setState() called during the build of ") +
                           typeid(*this).name());
  }
}

void StateBase::markNeedsBuild() {
  element_->markNeedsBuild();
}

// ---- Element

Element::~Element() {
  // Contexts kept by others must not reach a freed element, even when it was never unmounted
  // (a programming error thrown in the middle of a build).
  if (anchor_) anchor_->element = nullptr;
}

// view_ is set here, after createElement, so that every element kind gets its view the same way
// before mount.
std::unique_ptr<Element> Element::create(const AnyView& view) {
  std::unique_ptr<Element> element = view->createElement();
  element->view_ = view;
  return element;
}

// Example: two views of the same type but with different keys cannot share an element, so a new
// one is made.
bool Element::canUpdate(const View& oldView, const View& newView) {
  return typeid(oldView) == typeid(newView) && oldView.key() == newView.key();
}

ViewBinding& Element::binding() const {
  if (!binding_) throw std::logic_error("element used before it was mounted");
  return *binding_;
}

void Element::mount(Element* parent, ViewBinding& binding) {
  parent_ = parent;
  binding_ = &binding;
  // The root has depth 0, and each child is one deeper than its parent.
  depth_ = parent ? parent->depth_ + 1 : 0;
  // The inherited chain is taken from the parent once, at mount.
  inherited_ = parent ? parent->scopeForChildren() : nullptr;
  anchor_ = std::make_shared<detail::ElementAnchor>();
  anchor_->element = this;
  // Contexts handed out from here share the anchor, which unmount and the destructor clear.
  context_ = BuildContext(anchor_);
  lifecycle_ = ElementLifecycle::Active;
  // Marking this element dirty during its own first build (from initState) asks for nothing
  // more: the build that follows sees the change.
  dirty_ = true;
  firstBuild();
  // Because dirty_ was true during firstBuild, a markNeedsBuild there returned early, and clearing
  // it now leaves no build scheduled.
  dirty_ = false;
}

void Element::update(const AnyView& newView) {
  // The old view is kept alive until didUpdate has compared it with the new one.
  AnyView oldView = std::move(view_);
  view_ = newView;
  didUpdate(oldView);
}

void Element::rebuild() {
  // dirty_ is cleared before building, so a mark made while performRebuild runs schedules another
  // build instead of being lost.
  dirty_ = false;
  FlagScope building(building_);
  performRebuild();
}

void Element::rebuildIfDirty() {
  if (dirty_ && isActive()) rebuild();
}

void Element::markNeedsBuild() {
  // Inactive elements ignore the mark, and an element that is already dirty is scheduled only
  // once.
  if (!isActive() || dirty_) return;
  dirty_ = true;
  binding_->scheduleBuild(*this);
}

// Unmounts the children first, then runs the element's own willUnmount, drops the dependency links
// on both sides, removes the element from the binding's dirty list and clears the anchor so that
// old contexts throw.
void Element::unmount() {
  unmountChildren();
  willUnmount();
  for (InheritedElement* dependency : dependencies_) dependency->removeDependent(*this);
  dependencies_.clear();
  if (dirty_ && binding_) binding_->forgetDirty(*this);
  anchor_->element = nullptr;
  lifecycle_ = ElementLifecycle::Defunct;
}

std::unique_ptr<Element> Element::updateChild(std::unique_ptr<Element> child,
                                              const AnyView& newView) {
  // A null view removes the child.
  if (!newView) {
    if (child) retire(std::move(child));
    return nullptr;
  }
  if (child) {
    // The very same view instance means nothing has changed, so the child is kept without an
    // update.
    if (child->view_.isSameInstance(newView)) return child;
    if (canUpdate(child->view(), *newView)) {
      child->update(newView);
      return child;
    }
    // Neither the same instance nor updatable: the old child is retired before its replacement is
    // inflated.
    retire(std::move(child));
  }
  return inflate(newView);
}

std::unique_ptr<Element> Element::inflate(const AnyView& view) {
  std::unique_ptr<Element> child = create(view);
  child->mount(this, *binding_);
  return child;
}

// The child is unmounted here, and its ownership then passes to the binding.
void Element::retire(std::unique_ptr<Element> child) {
  child->unmount();
  binding_->retire(std::move(child));
}

void Element::notifyRenderBoxChanged() {
  if (parent_) parent_->childRenderBoxChanged();
}

// Walks the scope chain from the nearest scope outwards, and the first scope of the type wins. The
// dependency is recorded once and on both sides, so the inherited element can notify this one and
// either side can unlink the other.
const View* Element::dependOnInherited(std::type_index type) {
  for (const detail::InheritedScope* s = inherited_; s; s = s->next) {
    if (s->type != type) continue;
    if (std::find(dependencies_.begin(), dependencies_.end(), s->element) == dependencies_.end()) {
      dependencies_.push_back(s->element);
      s->element->addDependent(*this);
    }
    return &s->element->view();
  }
  return nullptr;
}

const View* Element::findInherited(std::type_index type) const {
  // This is the same lookup as dependOnInherited, but it records no dependency, so a later change
  // does not rebuild this element.
  for (const detail::InheritedScope* s = inherited_; s; s = s->next) {
    if (s->type == type) return &s->element->view();
  }
  return nullptr;
}

void Element::removeDependency(InheritedElement* from) {
  std::erase(dependencies_, from);
}

// ---- ComponentElement and its kinds

void ComponentElement::performRebuild() {
  RenderBox* before = renderBox();
  child_ = updateChild(std::move(child_), buildChild());
  // The parent is told only on rebuilds after the first, when the child's render box has been
  // replaced; on the first build, the parent collects the boxes itself once its children are
  // inflated.
  if (builtOnce_ && renderBox() != before) notifyRenderBoxChanged();
  builtOnce_ = true;
}

std::unique_ptr<Element> StatelessView::createElement() const {
  return std::make_unique<StatelessElement>();
}

AnyView StatelessElement::buildChild() {
  return static_cast<const StatelessView&>(view()).build(context());
}

void StatelessElement::didUpdate(const AnyView&) {
  rebuild();
}

std::unique_ptr<Element> StatefulView::createElement() const {
  return std::make_unique<StatefulElement>();
}

// The state is wired to this element and marked Mounted before initState, so initState can use
// context(); a setState there passes the checks and only marks an element that is already dirty.
void StatefulElement::firstBuild() {
  state_ = static_cast<const StatefulView&>(view()).createState();
  if (!state_) throw std::logic_error("createState() returned no state");
  state_->element_ = this;
  state_->context_ = context();
  state_->view_ = viewRef();
  state_->lifecycle_ = StateLifecycle::Mounted;
  state_->initState();
  rebuild();
}

AnyView StatefulElement::buildChild() {
  return state_->build(context());
}

void StatefulElement::didUpdate(const AnyView& oldView) {
  // The state sees the new view before didUpdateUntypedView gets the old one to compare with.
  state_->view_ = viewRef();
  state_->didUpdateUntypedView(*oldView);
  rebuild();
}

void StatefulElement::willUnmount() {
  // Only a mounted state is disposed, so dispose runs at most once.
  if (!state_ || state_->lifecycle_ != StateLifecycle::Mounted) return;
  state_->dispose();
  state_->lifecycle_ = StateLifecycle::Disposed;
  state_->element_ = nullptr;
}

std::unique_ptr<Element> InheritedView::createElement() const {
  return std::make_unique<InheritedElement>();
}

void InheritedElement::firstBuild() {
  // The scope records the dynamic view type and links to the base-class scope, the chain inherited
  // from above, so descendants find this scope first and the outer ones after it.
  scope_ = detail::InheritedScope{typeid(view()), this, Element::scopeForChildren()};
  rebuild();
}

AnyView InheritedElement::buildChild() {
  return static_cast<const InheritedView&>(view()).child();
}

void InheritedElement::didUpdate(const AnyView& oldView) {
  const auto& newView = static_cast<const InheritedView&>(view());
  if (newView.updateShouldNotify(static_cast<const InheritedView&>(*oldView))) {
    // Dependents are marked only when updateShouldNotify says the change matters; the child is
    // rebuilt either way.
    for (Element* dependent : dependents_) dependent->markNeedsBuild();
  }
  rebuild();
}

void InheritedElement::willUnmount() {
  // Each dependent drops its link to this element, so none keeps a pointer to it after unmount.
  for (Element* dependent : dependents_) dependent->removeDependency(this);
  dependents_.clear();
}

void InheritedElement::addDependent(Element& element) {
  dependents_.push_back(&element);
}

void InheritedElement::removeDependent(Element& element) {
  std::erase(dependents_, &element);
}

std::unique_ptr<Element> RootView::createElement() const {
  return std::make_unique<RootElement>();
}

// ---- RenderObjectElement

std::unique_ptr<Element> RenderObjectView::createElement() const {
  return std::make_unique<RenderObjectElement>();
}

void RenderObjectElement::visitChildren(const std::function<void(Element&)>& visit) const {
  for (const auto& child : children_) visit(*child);
}

void RenderObjectElement::firstBuild() {
  // The box is created and attached before the children are inflated.
  box_ = renderView().createRenderBox(context());
  box_->attach(&binding(), this);
  for (const AnyView& view : renderView().renderChildren()) {
    // Null child views are skipped, so children_ holds only real elements.
    if (view) children_.push_back(inflate(view));
  }
  // The box's child list is rebuilt from the child elements' render boxes.
  syncRenderChildren();
}

void RenderObjectElement::didUpdate(const AnyView&) {
  // Updates the box's fields, reconciles the child elements with the new views, then gives the box
  // its new child list.
  renderView().updateRenderBox(context(), *box_);
  updateChildren(renderView().renderChildren());
  syncRenderChildren();
}

void RenderObjectElement::performRebuild() {
  // Only an inherited view it depends on changed: its own description and children did not.
  renderView().updateRenderBox(context(), *box_);
}

void RenderObjectElement::unmountChildren() {
  for (auto& child : children_) child->unmount();
}

// Old children that match a new view are reused. For example, with old [A(key 1), B] and new [B',
// A'(key 1)], A' finds A by key, while B' at position 0 compares only with old[0], which A has
// already taken, so a new element is made for B'.
void RenderObjectElement::updateChildren(std::span<const AnyView> views) {
  std::vector<std::unique_ptr<Element>> old = std::move(children_);
  children_.clear();

  // Pass 1: match each new view with an old child: by key anywhere in the list, or, without
  // keys, the unkeyed child at the same position when it has the same type.
  std::vector<std::unique_ptr<Element>> matched;
  // position counts only the non-null views, matching the indexes that pass 3 uses.
  size_t position = 0;
  for (const AnyView& view : views) {
    if (!view) continue;
    std::unique_ptr<Element> match;
    if (view->key()) {
      for (auto& candidate : old) {
        // canUpdate also checks the key, so only an old child with the same type and key matches;
        // each old child can be taken once.
        if (candidate && canUpdate(candidate->view(), *view)) {
          match = std::move(candidate);
          break;
        }
      }
    } else if (position < old.size() && old[position] && !old[position]->view().key() &&
               canUpdate(old[position]->view(), *view)) {
      match = std::move(old[position]);
    }
    matched.push_back(std::move(match));
    ++position;
  }

  // Pass 2: the children that found no place leave the tree before new ones are made.
  for (auto& child : old) {
    // The unmatched children are unmounted and retired before any new element is inflated.
    if (child) retire(std::move(child));
  }

  // Pass 3: update the matched children and make the others.
  size_t index = 0;
  for (const AnyView& view : views) {
    if (!view) continue;
    // matched is indexed in the same order as the non-null views; a null match makes updateChild
    // inflate a new child.
    children_.push_back(updateChild(std::move(matched[index++]), view));
  }
}

// Child elements without a render box are left out, and the box's children follow the order of
// children_.
void RenderObjectElement::syncRenderChildren() {
  std::vector<RenderBox*> boxes;
  boxes.reserve(children_.size());
  for (const auto& child : children_) {
    if (RenderBox* box = child->renderBox()) boxes.push_back(box);
  }
  box_->setChildren(std::move(boxes));
}

}  // namespace tovela::ui
