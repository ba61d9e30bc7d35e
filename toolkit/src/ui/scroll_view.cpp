// The vertically scrolling area.
#include <algorithm>
#include <cmath>

#include "tovela/ui/layout.h"
#include "tovela/ui/view_binding.h"

namespace tovela::ui {

namespace {

// How far a pressed pointer must move before the area takes it as a drag.
constexpr float kDragSlop = 8;

// Scrolls one child vertically, by wheel or by dragging a pressed pointer, moving the child by
// -scrollOffset_.
class RenderScrollView final : public RenderBox {
 protected:
  void performLayout() override {
    const BoxConstraints& c = constraints();
    RenderBox* child = onlyChild();
    if (!child) {
      // With no child there is nothing to scroll, so the offset resets to 0.
      setSize(c.biggest());
      scrollOffset_ = 0;
      return;
    }
    // The child keeps the width range but gets unbounded height, so it can be taller than the
    // view.
    child->layout({c.minWidth, c.maxWidth, 0, kInfinity});
    setSize(c.constrain(child->size()));
    // Example: a 1000-tall child in a 400-tall view gives maxScroll 600, so an offset of 700 is
    // pulled back to 600.
    scrollOffset_ = std::clamp(scrollOffset_, 0.0f, maxScroll());
    setChildOffset(*child, {0, -scrollOffset_});
  }

  // Gaps not covered by the child still catch pointers, so the whole area can be dragged.
  bool hitTestSelf(Offset) override { return true; }

  void paint(Canvas& canvas, Offset origin) override {
    canvas.pushClip(Rect::fromOriginSize(origin, size()));
    paintChildren(canvas, origin);
    canvas.popClip();
  }

  bool handlePointer(const PointerEvent& event, Offset position) override {
    switch (event.kind) {
      case PointerEventKind::Wheel:
        // Nothing to scroll: the wheel is left for boxes further along the hit path.
        if (maxScroll() <= 0) return false;
        scrollTo(scrollOffset_ + event.scrollDelta.y);
        return true;
      case PointerEventKind::Down:
        dragPointer_ = event.pointerId;
        dragStart_ = position.y;
        dragStartOffset_ = scrollOffset_;
        dragging_ = false;
        return false;
      case PointerEventKind::Move:
        if (dragPointer_ != event.pointerId) return false;
        // Becomes a drag only past kDragSlop and only when there is room to scroll; claiming the
        // pointer sends Cancel to the other boxes on its route.
        if (!dragging_ && std::abs(position.y - dragStart_) > kDragSlop && maxScroll() > 0) {
          dragging_ = true;
          owner()->claimPointer(event.pointerId, this);
        }
        // Example: a drag starting at y 300 with offset 100, now at y 250, scrolls to 100 - (250 -
        // 300) = 150.
        if (dragging_) scrollTo(dragStartOffset_ - (position.y - dragStart_));
        return false;
      case PointerEventKind::Up:
      case PointerEventKind::Cancel:
        dragPointer_.reset();
        dragging_ = false;
        return false;
      case PointerEventKind::Exit:
        return false;
    }
    return false;
  }

 private:
  float maxScroll() const {
    RenderBox* child = onlyChild();
    // How far the child overflows the view; 0 when it fits.
    return child ? std::max(0.0f, child->size().height - size().height) : 0;
  }

  // Clamps into [0, maxScroll]; only the child's offset and paint change, not layout.
  void scrollTo(float offset) {
    float clamped = std::clamp(offset, 0.0f, maxScroll());
    if (clamped == scrollOffset_) return;
    scrollOffset_ = clamped;
    if (RenderBox* child = onlyChild()) setChildOffset(*child, {0, -scrollOffset_});
    markNeedsPaint();
  }

  float scrollOffset_ = 0;
  std::optional<int> dragPointer_;
  float dragStart_ = 0;
  float dragStartOffset_ = 0;
  bool dragging_ = false;
};

}  // namespace

ScrollView::ScrollView(ScrollViewProps props)
    : SingleChildRenderObjectView(std::move(props.child), std::move(props.key)) {}

std::unique_ptr<RenderBox> ScrollView::createRenderBox(BuildContext&) const {
  return std::make_unique<RenderScrollView>();
}

}  // namespace tovela::ui
