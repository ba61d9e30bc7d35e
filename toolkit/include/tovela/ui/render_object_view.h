// Views backed by a render box: the base of every layout, painting and input view.
//
// A render-object view makes its box once per place (`createRenderBox`) and refreshes it from
// each new description (`updateRenderBox`, which should change only what differs, e.g. with
// RenderBox::assign). Its children, if any, are reconciled like any view's children: by type
// and key, in order; keyed children are matched by key wherever they moved.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "tovela/ui/render_box.h"
#include "tovela/ui/view.h"

namespace tovela::ui {

class RenderObjectView : public View {
 public:
  virtual std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const = 0;
  virtual void updateRenderBox(BuildContext& /*context*/, RenderBox& /*box*/) const {}
  virtual std::span<const AnyView> renderChildren() const { return {}; }
  std::unique_ptr<Element> createElement() const override;

 protected:
  using View::View;
};

class SingleChildRenderObjectView : public RenderObjectView {
 public:
  const AnyView& child() const { return child_; }
  std::span<const AnyView> renderChildren() const override {
    return child_ ? std::span<const AnyView>(&child_, 1) : std::span<const AnyView>();
  }

 protected:
  explicit SingleChildRenderObjectView(AnyView child, std::optional<Key> key = std::nullopt)
      : RenderObjectView(std::move(key)), child_(std::move(child)) {}

 private:
  AnyView child_{};
};

class MultiChildRenderObjectView : public RenderObjectView {
 public:
  const std::vector<AnyView>& children() const { return children_; }
  std::span<const AnyView> renderChildren() const override { return children_; }

 protected:
  explicit MultiChildRenderObjectView(std::vector<AnyView> children,
                                      std::optional<Key> key = std::nullopt)
      : RenderObjectView(std::move(key)), children_(std::move(children)) {}

 private:
  std::vector<AnyView> children_{};
};

}  // namespace tovela::ui
