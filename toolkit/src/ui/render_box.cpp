#include "tovela/ui/render_box.h"

#include "tovela/ui/view_binding.h"

namespace tovela::ui {

namespace {
// Children are painted only when their box, grown by this margin for shadows and other
// decoration drawn just outside it, meets the clip.
constexpr float kPaintCullMargin = 48;
}  // namespace

RenderBox::~RenderBox() {
  if (owner_) owner_->forgetRenderBox(this);
}

void RenderBox::attach(ViewBinding* owner, Element* element) {
  owner_ = owner;
  element_ = element;
}

void RenderBox::setChildren(std::vector<RenderBox*> children) {
  if (children == children_) return;
  children_ = std::move(children);
  for (RenderBox* child : children_) child->parent_ = this;
  markNeedsLayout();
}

void RenderBox::layout(const BoxConstraints& constraints) {
  if (!needsLayout_ && hasLayout_ && constraints == constraints_) return;
  constraints_ = constraints;
  performLayout();
  needsLayout_ = false;
  hasLayout_ = true;
}

void RenderBox::performLayout() {
  if (RenderBox* child = onlyChild()) {
    child->layout(constraints_);
    setChildOffset(*child, {});
    setSize(child->size());
  } else {
    setSize(constraints_.smallest());
  }
}

Offset RenderBox::globalOffset() const {
  Offset total;
  for (const RenderBox* box = this; box; box = box->parent_) total = total + box->offset_;
  return total;
}

void RenderBox::markNeedsLayout() {
  // A box already marked has marked its ancestors too (boxes not yet laid out are marked from
  // birth; the parent they are put under is marked then).
  if (needsLayout_) return;
  needsLayout_ = true;
  if (parent_) {
    parent_->markNeedsLayout();
  } else if (owner_) {
    owner_->scheduleFrame();
  }
}

void RenderBox::markNeedsPaint() {
  if (owner_) owner_->scheduleFrame();
}

bool RenderBox::hitTest(HitTestResult& result, Offset position) {
  if (!Rect::fromOriginSize({}, size_).contains(position)) return false;
  if (hitTestChildren(result, position) || hitTestSelf(position)) {
    result.add(this);
    return true;
  }
  return false;
}

bool RenderBox::hitTestChildren(HitTestResult& result, Offset position) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if ((*it)->hitTest(result, position - (*it)->offset_)) return true;
  }
  return false;
}

void RenderBox::paintChild(RenderBox& child, Canvas& canvas, Offset origin) {
  Offset childOrigin = origin + child.offset_;
  if (!canvas.isVisible(Rect::fromOriginSize(childOrigin, child.size_).inflated(kPaintCullMargin)))
    return;
  child.paint(canvas, childOrigin);
}

void RenderBox::paintChildren(Canvas& canvas, Offset origin) {
  for (RenderBox* child : children_) paintChild(*child, canvas, origin);
}

// ---- Canvas

Canvas::Canvas(DisplayList& list) : list_(list) {
  clips_.push_back(Rect::fromOriginSize({}, list.size));
}

void Canvas::fillRect(const Rect& rect, Color color) {
  if (isVisible(rect) && !color.isTransparent()) list_.commands.push_back(FillRect{rect, color});
}

void Canvas::strokeRect(const Rect& rect, Color color, float strokeWidth) {
  if (isVisible(rect.inflated(strokeWidth / 2)) && !color.isTransparent())
    list_.commands.push_back(StrokeRect{rect, color, strokeWidth});
}

void Canvas::fillRoundedRect(const Rect& rect, const CornerRadii& radii, Color color) {
  if (!isVisible(rect) || color.isTransparent()) return;
  if (radii.isZero()) {
    list_.commands.push_back(FillRect{rect, color});
  } else {
    list_.commands.push_back(FillRoundedRect{rect, radii, color});
  }
}

void Canvas::strokeRoundedRect(const Rect& rect, const CornerRadii& radii, Color color,
                               float strokeWidth) {
  if (!isVisible(rect.inflated(strokeWidth / 2)) || color.isTransparent()) return;
  if (radii.isZero()) {
    list_.commands.push_back(StrokeRect{rect, color, strokeWidth});
  } else {
    list_.commands.push_back(StrokeRoundedRect{rect, radii, color, strokeWidth});
  }
}

void Canvas::fillGradient(const Rect& rect, const CornerRadii& radii, LinearGradient gradient) {
  if (isVisible(rect)) list_.commands.push_back(FillGradient{rect, radii, std::move(gradient)});
}

void Canvas::drawShadow(const Rect& rect, const CornerRadii& radii, Color color, Offset offset,
                        float blurRadius, float spread) {
  Rect reach = rect.translated(offset).inflated(spread + blurRadius);
  if (isVisible(reach) && !color.isTransparent())
    list_.commands.push_back(DrawShadow{rect, radii, color, offset, blurRadius, spread});
}

void Canvas::drawImage(std::string asset, const Rect& rect, ImageFit fit) {
  if (isVisible(rect)) list_.commands.push_back(DrawImage{std::move(asset), rect, fit});
}

void Canvas::drawText(DrawText run) {
  Rect box{run.origin.x, run.origin.y, run.width, run.height};
  if (isVisible(box) && !run.text.empty()) list_.commands.push_back(std::move(run));
}

void Canvas::strokeArc(Offset center, float radius, float startAngle, float sweepAngle, Color color,
                       float strokeWidth) {
  Rect box =
      Rect{center.x - radius, center.y - radius, 2 * radius, 2 * radius}.inflated(strokeWidth / 2);
  if (isVisible(box))
    list_.commands.push_back(StrokeArc{center, radius, startAngle, sweepAngle, color, strokeWidth});
}

void Canvas::addSemantics(SemanticEntry entry) {
  entry.rect = entry.rect.intersection(clips_.back());
  if (!entry.rect.isEmpty()) list_.semantics.push_back(std::move(entry));
}

void Canvas::pushClip(const Rect& rect, const CornerRadii& radii) {
  list_.commands.push_back(PushClip{rect, radii});
  clips_.push_back(clips_.back().intersection(rect));
}

void Canvas::popClip() {
  list_.commands.emplace_back(std::in_place_type<PopClip>);
  clips_.pop_back();
}

}  // namespace tovela::ui
