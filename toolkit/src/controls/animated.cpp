/*
 * Implements two animated stateful views, each driven by a frame ticker. The spinner computes its
 * arc's angle and sweep from elapsed time, and it keeps ticking only while its paint is visible.
 * The fill box fades its colour from the one on screen to a new target. Each tick changes state
 * through setState, so the next build paints new geometry or colour, and dispose stops the ticker.
 */
#include "tovela/controls/animated.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "frame_ticker.h"
#include "tovela/controls/color_math.h"
#include "tovela/controls/localizations.h"
#include "tovela/controls/theme_scope.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::controls {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The spinner turns only while it is painted where it can be seen: a tick that finds it was
// not (scrolled out, say) stops the frames, and the next paint that shows it starts them again.
class SpinnerState : public ui::State<Spinner> {
 public:
  void initState() override { ticker_.start(); }
  void dispose() override { ticker_.stop(); }

  ui::AnyView build(ui::BuildContext& context) override {
    const SpinnerProps& p = view().props();
    const ui::Color color = p.color.value_or(ThemeScope::of(context).colors.primary);
    // One turn every 1.4 s; the arc grows from 20° to 270° and back every 1.2 s.
    const float seconds = std::chrono::duration<float>(elapsed_).count();
    // At 2.1 s, turn is frac(1.5) = 0.5 of a circle, or π. Breathe is (1 − cos(1.75·2π))/2 = 0.5,
    // which makes the sweep 20 + 125 = 145°.
    const float turn = std::fmod(seconds / 1.4f, 1.0f) * 2 * kPi;
    const float breathe = (1 - std::cos(seconds / 1.2f * 2 * kPi)) / 2;
    const float sweep = (20 + 250 * breathe) * kPi / 180;
    const float stroke = p.strokeWidth;
    // The painter holds only a weak pointer, so a painter kept past the state neither keeps it
    // alive nor calls into a state that is gone.
    std::weak_ptr<ui::StateBase> self = keepAlive();
    return ui::Semantics(
        {.role = ui::SemanticRole::Other,
         .label = ControlsLocalizations::of(context).loadingLabel,
         .child = ui::CustomPaint({.painter =
                                       [=](ui::Canvas& canvas, const ui::Rect& rect) {
                                         const float radius =
                                             (std::min(rect.width, rect.height) - stroke) / 2;
                                         // The arc is drawn whether or not it is visible;
                                         // visibility only decides whether the ticker restarts.
                                         canvas.strokeArc(rect.center(), radius, turn, sweep, color,
                                                          stroke);
                                         if (!canvas.isVisible(rect)) return;
                                         if (auto state = self.lock())
                                           static_cast<SpinnerState&>(*state).shown();
                                       },
                                   .size = {p.size, p.size}})});
  }

 private:
  void shown() {
    shownSinceTick_ = true;
    if (ticker_.isActive() || !mounted()) return;
    // The tick reports time since the latest start, so this offset continues the motion: stopped
    // at 3 s, a tick 0.5 s after the restart gives 3.5 s.
    resumedAt_ = elapsed_;  // turning on from where it stopped
    ticker_.start();
  }

  void tick(FrameTicker::Elapsed sinceStart) {
    if (!mounted()) return;
    // The flag is cleared on every tick, so a frame interval with no visible paint stops the
    // ticker and a hidden spinner costs no frames.
    if (!std::exchange(shownSinceTick_, false)) {
      ticker_.stop();
      return;
    }
    setState([&] { elapsed_ = resumedAt_ + sinceStart; });
  }

  FrameTicker ticker_{[this](FrameTicker::Elapsed elapsed) { tick(elapsed); }};
  FrameTicker::Elapsed elapsed_{};
  FrameTicker::Elapsed resumedAt_{};
  bool shownSinceTick_ = false;
};

class AnimatedFillBoxState : public ui::State<AnimatedFillBox> {
 public:
  // All three colours start at the first fill, so nothing animates until a later description
  // changes it.
  void initState() override { from_ = to_ = shown_ = view().props().fill; }
  void dispose() override { ticker_.stop(); }

  void didUpdateView(const AnimatedFillBox&) override {
    // Compared with the target rather than the shown colour, so a rebuild with the same fill
    // during a fade does not restart the fade.
    if (view().props().fill == to_) return;
    // A new target chosen during a fade starts from the colour now on screen, so the fill never
    // jumps back.
    from_ = shown_;
    to_ = view().props().fill;
    ticker_.start();
  }

  ui::AnyView build(ui::BuildContext&) override {
    const AnimatedFillBoxProps& p = view().props();
    const ui::Color fill = shown_;
    const ui::CornerRadii radii = ui::CornerRadii::all(p.radius);
    ui::AnyView child = p.child;
    // The padding is wrapped only when it is non-zero, so the default adds no extra element.
    if (p.padding != ui::EdgeInsets{}) {
      child = ui::Padding({.padding = p.padding, .child = std::move(child)});
    }
    return ui::CustomPaint({.painter =
                                [fill, radii](ui::Canvas& canvas, const ui::Rect& rect) {
                                  if (!fill.isTransparent()) {
                                    canvas.fillRoundedRect(rect, radii, fill);
                                  }
                                },
                            .child = std::move(child)});
  }

  ui::Color shownFill() const { return shown_; }

 private:
  void tick(FrameTicker::Elapsed elapsed) {
    if (!mounted()) return;
    const float t = progressOf(elapsed, view().props().duration);
    setState([&] { shown_ = lerpColor(from_, to_, easeInOut(t)); });
    // The tick whose t reaches 1 still applies its setState before the ticker stops.
    if (t >= 1) ticker_.stop();
  }

  FrameTicker ticker_{[this](FrameTicker::Elapsed elapsed) { tick(elapsed); }};
  ui::Color from_, to_, shown_;
};

}  // namespace

Spinner::Spinner(SpinnerProps props) : StatefulView(props.key), props_(props) {}
std::shared_ptr<ui::StateBase> Spinner::createState() const {
  return std::make_shared<SpinnerState>();
}

AnimatedFillBox::AnimatedFillBox(AnimatedFillBoxProps props)
    : StatefulView(props.key), props_(std::move(props)) {}
std::shared_ptr<ui::StateBase> AnimatedFillBox::createState() const {
  return std::make_shared<AnimatedFillBoxState>();
}

}  // namespace tovela::controls
