// The element kinds behind the view families (internal to the toolkit).
#pragma once

#include <memory>
#include <vector>

#include "tovela/ui/element.h"
#include "tovela/ui/render_object_view.h"

namespace tovela::ui {

// An element with one child that a build produces.
class ComponentElement : public Element {
 public:
  void visitChildren(const std::function<void(Element&)>& visit) const override {
    if (child_) visit(*child_);
  }
  RenderBox* renderBox() const override { return child_ ? child_->renderBox() : nullptr; }

 protected:
  virtual AnyView buildChild() = 0;
  void performRebuild() override;
  void unmountChildren() override {
    if (child_) child_->unmount();
  }

  std::unique_ptr<Element> child_;
  bool builtOnce_ = false;
};

class StatelessElement final : public ComponentElement {
 protected:
  AnyView buildChild() override;
  void didUpdate(const AnyView& oldView) override;
};

class StatefulElement final : public ComponentElement {
 public:
  StateBase* state() const override { return state_.get(); }

 protected:
  void firstBuild() override;
  AnyView buildChild() override;
  void didUpdate(const AnyView& oldView) override;
  void willUnmount() override;

 private:
  std::shared_ptr<StateBase> state_;
};

class InheritedElement final : public ComponentElement {
 public:
  void addDependent(Element& element);
  void removeDependent(Element& element);

 protected:
  void firstBuild() override;
  AnyView buildChild() override;
  void didUpdate(const AnyView& oldView) override;
  void willUnmount() override;
  const detail::InheritedScope* scopeForChildren() const override { return &scope_; }

 private:
  detail::InheritedScope scope_{typeid(void), nullptr, nullptr};
  std::vector<Element*> dependents_;
};

// The element of a render-object view: owns the box and keeps the box's children in step with
// its child elements.
class RenderObjectElement : public Element {
 public:
  void visitChildren(const std::function<void(Element&)>& visit) const override;
  RenderBox* renderBox() const override { return box_.get(); }

 protected:
  const RenderObjectView& renderView() const {
    return static_cast<const RenderObjectView&>(view());
  }
  void firstBuild() override;
  void didUpdate(const AnyView& oldView) override;
  void performRebuild() override;
  void unmountChildren() override;
  void childRenderBoxChanged() override { syncRenderChildren(); }

  void updateChildren(std::span<const AnyView> views);
  void syncRenderChildren();

  std::unique_ptr<RenderBox> box_;
  std::vector<std::unique_ptr<Element>> children_;
};

// The element at the top of the tree; its one child is the app's root view.
class RootView final : public View {
 public:
  explicit RootView(AnyView child) : child_(std::move(child)) {}
  const AnyView& child() const { return child_; }
  std::unique_ptr<Element> createElement() const override;

 private:
  AnyView child_;
};

class RootElement final : public ComponentElement {
 protected:
  AnyView buildChild() override { return static_cast<const RootView&>(view()).child(); }
  void didUpdate(const AnyView&) override { rebuild(); }
  void childRenderBoxChanged() override {}
};

}  // namespace tovela::ui
