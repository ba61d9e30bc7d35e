// PressRipple: makes its child tappable, with a ripple that spreads from the press point and
// a light hover highlight, both clipped to the control's rounded outline.
//
// Without an onTap handler the ripple is disabled: taps do nothing and nothing is drawn.
// Immutable description; its state lives while it is in the tree. UI thread only.
#pragma once

#include <functional>
#include <optional>

#include "tovela/ui/display_list.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

struct PressRippleProps {
  std::function<void()> onTap;       // null: disabled
  ui::CornerRadii radii{};           // the control's outline
  std::optional<ui::Color> color{};  // of the ripple; the content colour in force when unset
  ui::AnyView child{};
  std::optional<ui::Key> key{};
};

class PressRipple : public ui::StatefulView {
 public:
  explicit PressRipple(PressRippleProps props);
  const PressRippleProps& props() const { return props_; }
  std::shared_ptr<ui::StateBase> createState() const override;

 private:
  PressRippleProps props_;
};

}  // namespace tovela::controls
