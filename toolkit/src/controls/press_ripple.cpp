/*
 * Draws press feedback over a child: each primary-button press adds a ripple that grows from the
 * press point and fades out after release, and a faint fill shows while the pointer hovers.
 * Pointer, tap and hover callbacks change the ripple list through setState. A FrameTicker advances
 * the control's own animation clock now_, and build reads that clock to snapshot each ripple's
 * growth and alpha into a painter. The ticker runs only while ripples exist. A control without
 * onTap still paints the child and the snapshot but installs no input handlers.
 */
#include "tovela/controls/press_ripple.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "frame_ticker.h"
#include "tovela/controls/theme_scope.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/input_views.h"

namespace tovela::controls {
namespace {

using namespace std::chrono_literals;
using Elapsed = FrameTicker::Elapsed;

constexpr Elapsed kSpread = 280ms;
constexpr Elapsed kFade = 220ms;
constexpr uint8_t kRippleAlpha = 0x33;  // 20 %
constexpr uint8_t kHoverAlpha = 0x14;   // 8 %

struct Ripple {
  ui::Offset center;  // relative to the box
  Elapsed started{};
  std::optional<Elapsed> released;
};

class PressRippleState : public ui::State<PressRipple> {
 public:
  void dispose() override { ticker_.stop(); }

  // Dropping onTap removes the input handlers in build, so pending ripples and the hover flag
  // would never be released; clearing them here lets the next tick stop the ticker.
  void didUpdateView(const PressRipple&) override {
    if (!view().props().onTap) {
      ripples_.clear();
      hovered_ = false;
    }
  }

  ui::AnyView build(ui::BuildContext& context) override {
    const PressRippleProps& p = view().props();
    const bool enabled = static_cast<bool>(p.onTap);
    const ui::Color base = p.color.value_or(DefaultContentStyle::of(context).text.color);
    const ui::CornerRadii radii = p.radii;
    // The float stored is the progressOf value over kSpread, not a radius; the painter turns it
    // into a radius only once it knows the box size.
    std::vector<std::pair<ui::Offset, float>> circles;  // center, radius (alpha in second pass)
    std::vector<uint8_t> alphas;
    for (const Ripple& r : ripples_) {
      const float grow = progressOf(now_ - r.started, kSpread);
      const float fade = r.released ? progressOf(now_ - *r.released, kFade) : 0;
      circles.emplace_back(r.center, grow);
      // The alpha shrinks with fade progress: at 0.5 it is kRippleAlpha times 0.5, truncated by
      // the cast.
      alphas.push_back(static_cast<uint8_t>(kRippleAlpha * (1 - fade)));
    }
    const bool hovered = enabled && hovered_;
    // Captures copies of the snapshot by value, so painting reads nothing from the state.
    ui::Painter foreground = [=](ui::Canvas& canvas, const ui::Rect& rect) {
      if (hovered) canvas.fillRoundedRect(rect, radii, base.withAlpha(kHoverAlpha));
      // A ripple reaches the farthest corner of the box when fully grown.
      const float reach = std::hypot(rect.width, rect.height);
      for (size_t i = 0; i < circles.size(); ++i) {
        // A 300 by 400 box gives reach 500, so a ripple's radius is 500 times easeInOut of its
        // progress; the floor of 1 keeps a just-started ripple drawable.
        const float r = std::max(1.0f, reach * easeInOut(circles[i].second));
        const ui::Offset c = rect.origin() + circles[i].first;
        // A rounded rect whose corner radius is half its side is a circle of radius r around c.
        canvas.fillRoundedRect({c.x - r, c.y - r, 2 * r, 2 * r}, ui::CornerRadii::all(r),
                               base.withAlpha(alphas[i]));
      }
    };
    ui::AnyView painted = ui::ClipRoundedRect(
        {.radii = radii,
         .child = ui::CustomPaint({.foregroundPainter = std::move(foreground), .child = p.child})});
    if (!enabled) return painted;
    return ui::HoverRegion(
        {.onEnter = [this] { setHovered(true); },
         .onExit = [this] { setHovered(false); },
         .cursor = ui::MouseCursor::Click,
         .child = ui::PointerListener(
             {.onDown = [this](const ui::PointerEvent& e,
                               ui::Offset position) { pressed(e, position); },
              .behavior = ui::HitTestBehavior::Translucent,
              .child = ui::GestureDetector({.onTap = [this] { tapped(); },
                                            .onTapUp = [this] { released(); },
                                            .onTapCancel = [this] { released(); },
                                            .child = std::move(painted)})})});
  }

 private:
  void setHovered(bool hovered) {
    // Skips the rebuild when the value does not change, and after the state has left the tree.
    if (mounted() && hovered_ != hovered) setState([&] { hovered_ = hovered; });
  }

  void pressed(const ui::PointerEvent& event, ui::Offset position) {
    if (event.button != ui::PointerButton::Primary) return;
    setState([&] { ripples_.push_back({position, now_, std::nullopt}); });
    if (!ticker_.isActive()) {
      // now_ only advances while the ticker runs, so a press after a pause is stamped with the
      // time the clock last reached; base_ resumes from that same value, so the clock never runs
      // backwards.
      base_ = now_;
      ticker_.start();
    }
  }

  void released() {
    if (!mounted()) return;
    setState([&] {
      for (Ripple& r : ripples_) {
        // Releases every pending ripple at once, but never before halfway through its spread:
        // pressed at 1000 ms and released at 1050 ms, a ripple starts fading at 1140 ms and is
        // removed once now_ reaches 1360 ms.
        if (!r.released) r.released = std::max(now_, r.started + kSpread / 2);
      }
    });
  }

  void tapped() {
    // The handler may take this control out of the tree; read it first.
    const auto onTap = view().props().onTap;
    if (onTap) onTap();
  }

  void tick(Elapsed sinceStart) {
    if (!mounted()) return;
    setState([&] {
      // Adding base_ carries the clock on across stop and start cycles of the ticker.
      now_ = base_ + sinceStart;
      std::erase_if(ripples_,
                    [&](const Ripple& r) { return r.released && now_ - *r.released >= kFade; });
    });
    // Runs after setState, so the frame that removed the last ripple is still built before the
    // ticker stops.
    if (ripples_.empty()) ticker_.stop();
  }

  FrameTicker ticker_{[this](Elapsed e) { tick(e); }};
  std::vector<Ripple> ripples_;
  Elapsed now_{};   // animation time of this control
  Elapsed base_{};  // animation time when the ticker last started
  bool hovered_ = false;
};

}  // namespace

PressRipple::PressRipple(PressRippleProps props)
    : StatefulView(props.key), props_(std::move(props)) {}

std::shared_ptr<ui::StateBase> PressRipple::createState() const {
  return std::make_shared<PressRippleState>();
}

}  // namespace tovela::controls
