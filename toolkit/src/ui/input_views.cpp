// Pointer listening, taps and hover.
#include "tovela/ui/input_views.h"

namespace tovela::ui {

namespace {

// A box that is hit according to a HitTestBehavior.
class RenderBehaviorBox : public RenderBox {
 public:
  HitTestBehavior behavior_ = HitTestBehavior::DeferToChild;

  // Children are tried first. DeferToChild is hit only through a child; Opaque is hit anywhere in
  // its bounds; Translucent adds itself to the result but reports a miss when no child was hit, so
  // siblings behind it are still tested.
  bool hitTest(HitTestResult& result, Offset position) override {
    if (!Rect::fromOriginSize({}, size()).contains(position)) return false;
    const bool hitChild = hitTestChildren(result, position);
    const bool hitTarget = hitChild || behavior_ == HitTestBehavior::Opaque;
    if (hitTarget || behavior_ == HitTestBehavior::Translucent) result.add(this);
    return hitTarget;
  }
};

class RenderPointerListener final : public RenderBehaviorBox {
 public:
  PointerListenerProps props_;

  // Returns true only for a Wheel event with a handler, which stops ViewBinding from offering that
  // wheel event to boxes further along the hit path.
  bool handlePointer(const PointerEvent& event, Offset position) override {
    const PointerHandler* handler = nullptr;
    switch (event.kind) {
      case PointerEventKind::Down:
        handler = &props_.onDown;
        break;
      case PointerEventKind::Move:
        handler = &props_.onMove;
        break;
      case PointerEventKind::Up:
        handler = &props_.onUp;
        break;
      case PointerEventKind::Cancel:
        handler = &props_.onCancel;
        break;
      case PointerEventKind::Wheel:
        handler = &props_.onWheel;
        break;
      case PointerEventKind::Exit:
        // Exit has no handler here and is never consumed.
        return false;
    }
    if (!*handler) return false;
    PointerHandler call = *handler;  // the handler may replace our props through a rebuild
    call(event, position);
    return event.kind == PointerEventKind::Wheel;
  }
};

class RenderGestureDetector final : public RenderBehaviorBox {
 public:
  GestureDetectorProps props_;

  // Follows a single primary-button press at a time; a second Down while one is pressed is
  // ignored.
  bool handlePointer(const PointerEvent& event, Offset position) override {
    switch (event.kind) {
      case PointerEventKind::Down:
        if (event.button != PointerButton::Primary || pressedPointer_) return false;
        pressedPointer_ = event.pointerId;
        if (auto call = props_.onTapDown) call(position);
        return false;
      case PointerEventKind::Up: {
        if (pressedPointer_ != event.pointerId) return false;
        pressedPointer_.reset();
        // A release inside the box is a tap (onTapUp, then onTap); a release outside cancels it.
        if (Rect::fromOriginSize({}, size()).contains(position)) {
          if (auto call = props_.onTapUp) call();
          if (auto call = props_.onTap) call();
        } else if (auto call = props_.onTapCancel) {
          call();
        }
        return false;
      }
      // A Cancel arrives, for example, when a scroll view claims the pointer for a drag, and ends
      // the tap with onTapCancel.
      case PointerEventKind::Cancel:
        if (pressedPointer_ != event.pointerId) return false;
        pressedPointer_.reset();
        if (auto call = props_.onTapCancel) call();
        return false;
      default:
        // Every case returns false, so wheel events always pass on.
        return false;
    }
  }

 private:
  // Pointer id of the press in progress; empty when none.
  std::optional<int> pressedPointer_;
};

class RenderHoverRegion final : public RenderBehaviorBox {
 public:
  HoverRegionProps props_;

  // Translucent so the region joins hit paths, which updateHover searches for wantsHover, without
  // hiding the boxes behind it.
  RenderHoverRegion() { behavior_ = HitTestBehavior::Translucent; }
  bool wantsHover() const override { return true; }
  void hoverChanged(bool inside) override {
    if (auto call = inside ? props_.onEnter : props_.onExit) call();
  }
  // updateHover uses the first cursor it finds along the hit path.
  std::optional<MouseCursor> cursor() const override { return props_.cursor; }
};

template <class Props>
Props withoutChild(Props props) {
  props.child = nullptr;
  return props;
}

}  // namespace

// ---- PointerListener

PointerListener::PointerListener(PointerListenerProps props)
    : SingleChildRenderObjectView(props.child, props.key), props_(withoutChild(std::move(props))) {}

std::unique_ptr<RenderBox> PointerListener::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderPointerListener>();
  // Creation goes through updateRenderBox, so a new box and an updated one get their props the
  // same way.
  updateRenderBox(context, *box);
  return box;
}

void PointerListener::updateRenderBox(BuildContext&, RenderBox& box) const {
  auto& b = static_cast<RenderPointerListener&>(box);
  b.props_ = props_;
  // The props' behavior is copied into the field hitTest reads.
  b.behavior_ = props_.behavior;
}

// ---- GestureDetector

GestureDetector::GestureDetector(GestureDetectorProps props)
    : SingleChildRenderObjectView(props.child, props.key), props_(withoutChild(std::move(props))) {}

std::unique_ptr<RenderBox> GestureDetector::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderGestureDetector>();
  updateRenderBox(context, *box);
  return box;
}

void GestureDetector::updateRenderBox(BuildContext&, RenderBox& box) const {
  auto& b = static_cast<RenderGestureDetector&>(box);
  b.props_ = props_;
  b.behavior_ = props_.behavior;
}

// ---- HoverRegion

HoverRegion::HoverRegion(HoverRegionProps props)
    : SingleChildRenderObjectView(props.child, props.key), props_(withoutChild(std::move(props))) {}

std::unique_ptr<RenderBox> HoverRegion::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderHoverRegion>();
  updateRenderBox(context, *box);
  return box;
}

void HoverRegion::updateRenderBox(BuildContext&, RenderBox& box) const {
  // Only props change; the behavior stays Translucent from the constructor.
  static_cast<RenderHoverRegion&>(box).props_ = props_;
}

}  // namespace tovela::ui
