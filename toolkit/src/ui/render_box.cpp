/*
 * Render boxes form the layout and paint tree: each holds its children, a parent link, an offset
 * within the parent and a size. Layout is skipped for a clean box asked again with the same
 * constraints; dirtiness climbs to the root, which asks the binding for a frame. Changes in size,
 * offset, children or paint queue the box with its ViewBinding as damaged, once until the binding
 * takes the damage. Painting goes through Canvas, which records commands into a DisplayList, keeps
 * a stack of clips and measures the ink each box puts down.
 */
#include "tovela/ui/render_box.h"

#include <algorithm>

#include "tovela/ui/view_binding.h"

namespace tovela::ui {

namespace {
// Children are painted only when their box, grown by this margin for shadows and other
// decoration drawn just outside it, meets the clip.
constexpr float kPaintCullMargin = 48;
}  // namespace

RenderBox::~RenderBox() {
  // The binding drops the box from pointer routes, hover and queued damage and adds its old
  // painted area to the damage.
  if (owner_) owner_->forgetRenderBox(this);
}

void RenderBox::attach(ViewBinding* owner, Element* element) {
  owner_ = owner;
  element_ = element;
}

void RenderBox::setChildren(std::vector<RenderBox*> children) {
  // An identical list changes nothing and needs no layout.
  if (children == children_) return;
  damageChildrenChange(children);
  children_ = std::move(children);
  for (RenderBox* child : children_) child->parent_ = this;
  // Only layout is marked here; damageChildrenChange has already recorded the damage.
  markLayoutDirty();
}

// Children that arrive are damaged (their new area; those that leave are destroyed, which
// damages their old one); those that stay in a new order damage this box, which paints them
// in that order. Inside a box never laid out there is nothing to do: the box's own arrival
// covers all of it.
void RenderBox::damageChildrenChange(const std::vector<RenderBox*>& next) {
  if (!hasLayout_) return;
  auto holds = [](const std::vector<RenderBox*>& boxes, RenderBox* box) {
    return std::find(boxes.begin(), boxes.end(), box) != boxes.end();
  };
  std::vector<RenderBox*> stayed, stayedInNewOrder;
  for (RenderBox* child : next) {
    if (holds(children_, child)) {
      stayedInNewOrder.push_back(child);
    } else {
      child->markDamaged();
    }
  }
  for (RenderBox* child : children_) {
    if (holds(next, child)) stayed.push_back(child);
  }
  // Example: from [A, B, C] to [C, A, D], D is damaged, B leaves; A and C stay but as [C, A]
  // against [A, C], so this box is damaged too.
  if (stayed != stayedInNewOrder) markDamaged();
}

void RenderBox::layout(const BoxConstraints& constraints) {
  // A box already laid out, not dirty and given the same constraints keeps its size and skips
  // performLayout.
  if (!needsLayout_ && hasLayout_ && constraints == constraints_) return;
  constraints_ = constraints;
  const Size before = size_;
  performLayout();
  // A first layout is covered by the box's arrival.
  if (hasLayout_ && size_ != before) markDamaged();
  needsLayout_ = false;
  hasLayout_ = true;
}

void RenderBox::performLayout() {
  // Default layout passes the constraints to the only child, places it at the origin and takes its
  // size; otherwise the box takes the smallest size allowed.
  if (RenderBox* child = onlyChild()) {
    child->layout(constraints_);
    setChildOffset(*child, {});
    setSize(child->size());
  } else {
    setSize(constraints_.smallest());
  }
}

void RenderBox::setChildOffset(RenderBox& child, Offset offset) {
  if (child.offset_ == offset) return;
  child.offset_ = offset;
  // Before this box's first layout the move is covered by its arrival.
  if (hasLayout_) child.markDamaged();
}

Offset RenderBox::globalOffset() const {
  Offset total;
  // Sums offsets to the root, giving window coordinates. Example: a child at (10, 0) in a parent
  // at (0, 50) under a root at (0, 0) gives (10, 50).
  for (const RenderBox* box = this; box; box = box->parent_) total = total + box->offset_;
  return total;
}

void RenderBox::markNeedsLayout() {
  markDamaged();
  markLayoutDirty();
}

void RenderBox::markLayoutDirty() {
  // A box already marked has marked its ancestors too (boxes not yet laid out are marked from
  // birth; the parent they are put under is marked then).
  if (needsLayout_) return;
  needsLayout_ = true;
  if (parent_) {
    parent_->markLayoutDirty();
  } else if (owner_) {
    // Only the root asks for a frame; inner boxes rely on the chain reaching it.
    owner_->scheduleFrame();
  }
}

// markDamaged alone schedules nothing, so paint-only changes also ask for a frame here.
void RenderBox::markNeedsPaint() {
  markDamaged();
  if (owner_) owner_->scheduleFrame();
}

void RenderBox::markDamaged() {
  // Boxes without an owner are not tracked; damageQueued_ keeps each box queued once until the
  // binding takes the damage.
  if (!owner_ || damageQueued_) return;
  damageQueued_ = true;
  owner_->queueDamage(*this);
}

bool RenderBox::hitTest(HitTestResult& result, Offset position) {
  if (!Rect::fromOriginSize({}, size_).contains(position)) return false;
  // position is in this box's coordinates; the box joins the result after any child that was hit.
  if (hitTestChildren(result, position) || hitTestSelf(position)) {
    result.add(this);
    return true;
  }
  return false;
}

bool RenderBox::hitTestChildren(HitTestResult& result, Offset position) {
  // The last child paints on top, so it is tried first, and the first hit stops the search.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if ((*it)->hitTest(result, position - (*it)->offset_)) return true;
  }
  return false;
}

void RenderBox::paintChild(RenderBox& child, Canvas& canvas, Offset origin) {
  Offset childOrigin = origin + child.offset_;
  // Example: a child at y 1000, 40 tall, grown by 48 starts at y 952, so isVisible decides whether
  // a 600-high clip can keep it.
  if (!canvas.isVisible(Rect::fromOriginSize(childOrigin, child.size_).inflated(kPaintCullMargin)))
    return;
  child.paintTracked(canvas, childOrigin);
}

void RenderBox::paintTracked(Canvas& canvas, Offset origin) {
  const Rect before = canvas.beginInk();
  paint(canvas, origin);
  // Keeps the area this paint inked and the pass it belongs to, which the binding reads back as
  // the box's painted area.
  painted_ = canvas.endInk(before);
  paintedPass_ = owner_ ? owner_->paintPass() : 0;
}

void RenderBox::paintChildren(Canvas& canvas, Offset origin) {
  for (RenderBox* child : children_) paintChild(*child, canvas, origin);
}

// ---- Canvas

Canvas::Canvas(DisplayList& list) : list_(list) {
  // The first clip is the whole list area and stays at the bottom of clips_.
  clips_.push_back(Rect::fromOriginSize({}, list.size));
}

void Canvas::record(DisplayCommand command) {
  const Rect ink = inkBounds(command);
  if (!isVisible(ink)) return;
  // Ink is counted only inside the current clip; commands whose ink isVisible rejects are not
  // recorded at all.
  ink_ = ink_.united(ink.intersection(clips_.back()));
  list_.commands.push_back(std::move(command));
}

void Canvas::fillRect(const Rect& rect, Color color) {
  if (!color.isTransparent()) record(FillRect{rect, color});
}

void Canvas::strokeRect(const Rect& rect, Color color, float strokeWidth) {
  if (!color.isTransparent()) record(StrokeRect{rect, color, strokeWidth});
}

void Canvas::fillRoundedRect(const Rect& rect, const CornerRadii& radii, Color color) {
  if (color.isTransparent()) return;
  // Zero radii fall back to the plain rectangle command.
  if (radii.isZero()) {
    record(FillRect{rect, color});
  } else {
    record(FillRoundedRect{rect, radii, color});
  }
}

void Canvas::strokeRoundedRect(const Rect& rect, const CornerRadii& radii, Color color,
                               float strokeWidth) {
  if (color.isTransparent()) return;
  if (radii.isZero()) {
    record(StrokeRect{rect, color, strokeWidth});
  } else {
    record(StrokeRoundedRect{rect, radii, color, strokeWidth});
  }
}

void Canvas::fillGradient(const Rect& rect, const CornerRadii& radii, LinearGradient gradient) {
  record(FillGradient{rect, radii, std::move(gradient)});
}

void Canvas::drawShadow(const Rect& rect, const CornerRadii& radii, Color color, Offset offset,
                        float blurRadius, float spread) {
  if (!color.isTransparent()) record(DrawShadow{rect, radii, color, offset, blurRadius, spread});
}

void Canvas::drawImage(std::string asset, const Rect& rect, ImageFit fit) {
  record(DrawImage{std::move(asset), rect, fit});
}

void Canvas::drawText(DrawText run) {
  // An empty run records nothing.
  if (!run.text.empty()) record(std::move(run));
}

void Canvas::strokeArc(Offset center, float radius, float startAngle, float sweepAngle, Color color,
                       float strokeWidth) {
  record(StrokeArc{center, radius, startAngle, sweepAngle, color, strokeWidth});
}

void Canvas::addSemantics(SemanticEntry entry) {
  // Semantics are clipped like ink and dropped when nothing remains visible.
  entry.rect = entry.rect.intersection(clips_.back());
  if (!entry.rect.isEmpty()) list_.semantics.push_back(std::move(entry));
}

void Canvas::pushClip(const Rect& rect, const CornerRadii& radii) {
  // Each pushClip needs a matching popClip; the pair is both recorded in the list and kept on the
  // clip stack.
  list_.commands.push_back(PushClip{rect, radii});
  clips_.push_back(clips_.back().intersection(rect));
}

void Canvas::popClip() {
  list_.commands.emplace_back(std::in_place_type<PopClip>);
  clips_.pop_back();
}

}  // namespace tovela::ui
