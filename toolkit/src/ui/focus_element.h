// The element of a Focus view (internal): links its node into the focus manager.
#pragma once

#include "elements.h"
#include "tovela/ui/input_views.h"

namespace tovela::ui {

class FocusElement final : public RenderObjectElement {
 public:
  const FocusProps& props() const { return static_cast<const Focus&>(view()).props(); }
  FocusNode* node() const { return node_; }
  FocusElement* parentFocus() const { return parentFocus_; }
  TextDirection direction() const { return direction_; }
  // Called from FocusNode's destructor; afterwards node() reads null, so the manager skips this
  // element's node.
  void nodeDestroyed() { node_ = nullptr; }
  void focusChanged(bool focused) const;

 protected:
  void firstBuild() override;
  void didUpdate(const AnyView& oldView) override;
  void performRebuild() override;
  void willUnmount() override;

 private:
  void attachNode();

  FocusNode* node_ = nullptr;
  // Nearest FocusElement ancestor, set once in firstBuild; dispatchKey follows these links to
  // bubble keys.
  FocusElement* parentFocus_ = nullptr;
  // Refreshed on each rebuild from Directionality; traversalOrder uses it to order a row.
  TextDirection direction_ = TextDirection::LeftToRight;
};

}  // namespace tovela::ui
