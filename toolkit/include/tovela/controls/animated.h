// Animated controls: the spinner, and a box whose fill changes to a new value over a
// duration. Both animate from the binding's frames while they are in the tree and stop when
// they leave it. UI thread only.
#pragma once

#include <chrono>
#include <optional>

#include "tovela/ui/display_list.h"
#include "tovela/ui/geometry.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

struct SpinnerProps {
  std::optional<ui::Color> color{};  // the theme's primary colour when unset
  float size = 36;
  float strokeWidth = 4;
  std::optional<ui::Key> key{};
};

// A turning arc that grows and shrinks, for work in progress; animated while on screen.
class Spinner : public ui::StatefulView {
 public:
  explicit Spinner(SpinnerProps props = {});
  const SpinnerProps& props() const { return props_; }
  std::shared_ptr<ui::StateBase> createState() const override;

 private:
  SpinnerProps props_;
};

struct AnimatedFillBoxProps {
  ui::Color fill{};  // transparent for no fill
  float radius = 0;
  std::chrono::milliseconds duration{180};
  ui::EdgeInsets padding{};
  ui::AnyView child{};
  std::optional<ui::Key> key{};
};

// A rounded box whose fill moves to each new `fill` over `duration` (slow at both ends).
// The first fill shows at once.
class AnimatedFillBox : public ui::StatefulView {
 public:
  explicit AnimatedFillBox(AnimatedFillBoxProps props);
  const AnimatedFillBoxProps& props() const { return props_; }
  std::shared_ptr<ui::StateBase> createState() const override;

 private:
  AnimatedFillBoxProps props_;
};

}  // namespace tovela::controls
