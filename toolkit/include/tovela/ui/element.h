// Elements: the toolkit's record of each place in the view tree.
//
// An element holds the current view at its place, its children, and for a stateful view the
// state; render-object views also own their render box (render_box.h). Elements are created,
// updated and unmounted only by the toolkit during a frame's build phase; views and states
// never subclass Element. Tests and finders read the tree through this interface.
//
// Ordering: a subtree leaving the tree is unmounted deepest first (children before their
// parent, siblings in order), so states are disposed from the leaves up.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "tovela/ui/view.h"

namespace tovela::ui {

class InheritedElement;

enum class ElementLifecycle { Initial, Active, Defunct };

namespace detail {
// One link of the chain of inherited views above an element (innermost first).
struct InheritedScope {
  std::type_index type;
  InheritedElement* element{};
  const InheritedScope* next{};
};
}  // namespace detail

class Element {
 public:
  Element() = default;
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const View& view() const { return *view_; }
  const AnyView& viewRef() const { return view_; }
  Element* parent() const { return parent_; }
  int depth() const { return depth_; }
  ElementLifecycle lifecycle() const { return lifecycle_; }
  bool isActive() const { return lifecycle_ == ElementLifecycle::Active; }
  bool isDirty() const { return dirty_; }
  BuildContext& context() { return context_; }
  ViewBinding& binding() const;

  virtual void visitChildren(const std::function<void(Element&)>& visit) const = 0;
  // This element's render box or, for views without one, the nearest one below.
  virtual RenderBox* renderBox() const = 0;
  virtual StateBase* state() const { return nullptr; }

  // Schedules a rebuild of this element in the next frame (coalesced).
  void markNeedsBuild();

  // ---- The toolkit's machinery below; not for views.
  static bool canUpdate(const View& oldView, const View& newView);
  // Makes the element for a view (not yet mounted).
  static std::unique_ptr<Element> create(const AnyView& view);
  void mount(Element* parent, ViewBinding& binding);
  // Takes a new description of the same type and key.
  void update(const AnyView& newView);
  // Rebuilds if still dirty and active (the build phase calls it).
  void rebuildIfDirty();
  // Leaves the tree: children first, then this element.
  void unmount();

  const View* dependOnInherited(std::type_index type);
  const View* findInherited(std::type_index type) const;
  void removeDependency(InheritedElement* from);

 protected:
  virtual void firstBuild() { rebuild(); }
  virtual void didUpdate(const AnyView& oldView) = 0;
  virtual void performRebuild() = 0;
  virtual void unmountChildren() = 0;
  virtual void willUnmount() {}
  virtual const detail::InheritedScope* scopeForChildren() const { return inherited_; }

  void rebuild();
  // Reconciles one child: updates it in place, replaces it, makes it or removes it.
  std::unique_ptr<Element> updateChild(std::unique_ptr<Element> child, const AnyView& newView);
  std::unique_ptr<Element> inflate(const AnyView& view);
  void retire(std::unique_ptr<Element> child);
  // Called by a view without a render box of its own when the box it contributes changed.
  void notifyRenderBoxChanged();
  virtual void childRenderBoxChanged() {
    if (parent_) parent_->childRenderBoxChanged();
  }
  bool isBuilding() const { return building_; }

 private:
  friend class StateBase;
  friend class InheritedElement;

  AnyView view_{};
  Element* parent_ = nullptr;
  ViewBinding* binding_ = nullptr;
  int depth_ = 0;
  bool dirty_ = true;
  bool building_ = false;
  ElementLifecycle lifecycle_ = ElementLifecycle::Initial;
  std::shared_ptr<detail::ElementAnchor> anchor_{};
  BuildContext context_;
  const detail::InheritedScope* inherited_ = nullptr;
  std::vector<InheritedElement*> dependencies_{};
};

}  // namespace tovela::ui
