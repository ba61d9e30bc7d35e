/*
 * Shows a message bubble below its child after the pointer has rested on it. The state wraps the
 * child in a hover region. Entering starts a timer on the current event loop, while leaving or
 * pressing cancels it and removes the bubble. When the timer fires, show() inserts a positioned
 * bubble into the nearest overlay host. timer_ and entry_ record whether a wait or a bubble is
 * live, and dispose() clears both so nothing outlives the state.
 */
#include <algorithm>
#include <chrono>

#include "tovela/async/event_loop.h"
#include "tovela/controls/buttons.h"
#include "tovela/controls/overlay.h"
#include "tovela/controls/text.h"
#include "tovela/controls/theme_scope.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/input_views.h"
#include "tovela/ui/layout.h"
#include "tovela/ui/view_binding.h"

namespace tovela::controls {
namespace {

using namespace std::chrono_literals;

constexpr auto kWaitBeforeShowing = 500ms;
constexpr float kSlotWidth = 240;  // the bubble is centred in a slot this wide
constexpr float kGap = 8;

class TooltipState : public ui::State<Tooltip> {
 public:
  void dispose() override {
    cancelTimer();
    hide();
  }

  ui::AnyView build(ui::BuildContext&) override {
    return ui::HoverRegion(
        {.onEnter = [this] { pointerEntered(); },
         .onExit = [this] { pointerLeft(); },
         .child = ui::PointerListener(
             {.onDown = [this](const ui::PointerEvent&, ui::Offset) { pointerLeft(); },
              .behavior = ui::HitTestBehavior::Translucent,
              .child = view().props().child})});
  }

 private:
  // Without a current event loop there is no timer to wait on, so the bubble shows at once.
  void pointerEntered() {
    cancelTimer();
    auto* loop = async::EventLoop::current();
    if (!loop) return show();
    loop_ = loop;
    timer_ = loop->startTimer(kWaitBeforeShowing, [this] {
      // Cleared first so a later cancelTimer does not cancel a timer that already fired.
      timer_.reset();
      if (mounted()) show();
    });
  }

  void pointerLeft() {
    cancelTimer();
    hide();
  }

  void cancelTimer() {
    if (timer_ && loop_) loop_->cancelTimer(*timer_);
    timer_.reset();
  }

  void show() {
    // Already showing: one bubble per tooltip.
    if (entry_) return;
    overlay_ = OverlayHost::of(context());
    ui::RenderBox* box = context().findRenderBox();
    // Nothing to anchor to: entry_ stays empty, so a later show() tries again.
    if (!overlay_ || !box) return;
    const ui::Rect anchor = box->globalRect();
    const float windowWidth = context().binding().windowSize().width;
    // The slot is kept 4 units inside the window. In a window 1000 wide, anchor centre 50 gives
    // -70, clamped to 4, and centre 980 gives 860, clamped to 756. The max keeps the upper bound
    // at least 4 when the window is narrower than the slot.
    const float left = std::clamp(anchor.center().x - kSlotWidth / 2, 4.0f,
                                  std::max(4.0f, windowWidth - kSlotWidth - 4));
    // Positioned places by start and end, which mirror in right-to-left text.
    const bool rtl = ui::Directionality::of(context()) == ui::TextDirection::RightToLeft;
    // Converts the left edge to a start edge: in right-to-left, left 756 in a 1000-wide window
    // gives start 4, the same spot measured from the right.
    const float start = rtl ? windowWidth - left - kSlotWidth : left;

    const Theme& theme = ThemeScope::of(context());
    const TooltipLook& look = theme.tooltip;
    ui::TextStyle style = theme.text.bodySmall;
    style.fontSize = look.fontSize;
    style.color = look.foreground;
    ui::AnyView bubble = ui::Positioned(
        {.start = start,
         .top = anchor.bottom() + kGap,
         .width = kSlotWidth,
         .child = ui::Align({.alignment = ui::Alignment::topCenter(),
                             .heightFactor = 1,
                             .child = ui::CustomPaint(
                                 {.painter =
                                      [look](ui::Canvas& canvas, const ui::Rect& rect) {
                                        canvas.fillRoundedRect(rect,
                                                               ui::CornerRadii::all(look.radius),
                                                               look.background);
                                      },
                                  .child = ui::Padding(
                                      {.padding = ui::EdgeInsets::symmetric(8, 4),
                                       .child = ui::RawText({.text = view().props().message,
                                                             .style = style,
                                                             .wrap = ui::TextWrap::NoWrap})})})})});
    entry_ = overlay_->insert(std::move(bubble));
  }

  void hide() {
    // Removes the bubble from the host it was inserted into, as remembered by show().
    if (entry_ && overlay_) overlay_->remove(*entry_);
    entry_.reset();
  }

  async::EventLoop* loop_ = nullptr;
  std::optional<async::EventLoop::TimerId> timer_;
  OverlayHost* overlay_ = nullptr;
  std::optional<OverlayHost::EntryId> entry_;
};

}  // namespace

Tooltip::Tooltip(TooltipProps props) : StatefulView(props.key), props_(std::move(props)) {}

std::shared_ptr<ui::StateBase> Tooltip::createState() const {
  return std::make_shared<TooltipState>();
}

}  // namespace tovela::controls
