// Render boxes: layout, painting and hit testing of the tree that render-object views make.
//
// Layout protocol: a parent calls `child.layout(constraints)`; the child picks a size within
// the constraints (`performLayout` sets it with `setSize`) and lays out its own children; the
// parent then places the child with `setChildOffset`. A box whose constraints did not change
// and that was not marked with `markNeedsLayout` keeps its last layout, so a frame after a
// small change re-lays out only the changed path. Layout is pure: it reads view values and text
// metrics and writes sizes and offsets; nothing is drawn.
//
// Painting records commands into a Canvas (window coordinates) for the frame's display list;
// a child wholly outside the clip in force is skipped. Hit testing walks children from the
// topmost (last painted) down and collects the boxes under a point, deepest first.
//
// Damage: each box keeps the window-space area that it and its children painted in the last
// frame. A box whose painting changes (markNeedsPaint, markNeedsLayout, a new size or place,
// children that come, go or change order) has that old area and, after the next paint, its
// new one added to the frame's damage, so the engine can repaint only there.
//
// Ownership: each box is owned by its element; `children()` are non-owning links kept in step
// by the element tree. Thread: UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tovela/ui/display_list.h"
#include "tovela/ui/geometry.h"
#include "tovela/ui/input_events.h"

namespace tovela::ui {

class Element;
class RenderBox;
class ViewBinding;

// Records drawing into a display list, dropping what lies outside the clip in force.
class Canvas {
 public:
  explicit Canvas(DisplayList& list);

  void fillRect(const Rect& rect, Color color);
  void strokeRect(const Rect& rect, Color color, float strokeWidth);
  void fillRoundedRect(const Rect& rect, const CornerRadii& radii, Color color);
  void strokeRoundedRect(const Rect& rect, const CornerRadii& radii, Color color,
                         float strokeWidth);
  void fillGradient(const Rect& rect, const CornerRadii& radii, LinearGradient gradient);
  void drawShadow(const Rect& rect, const CornerRadii& radii, Color color, Offset offset,
                  float blurRadius, float spread = 0);
  void drawImage(std::string asset, const Rect& rect, ImageFit fit);
  void drawText(DrawText run);
  void strokeArc(Offset center, float radius, float startAngle, float sweepAngle, Color color,
                 float strokeWidth);
  // Semantic entries are clipped to the visible part; wholly hidden ones are dropped.
  void addSemantics(SemanticEntry entry);

  void pushClip(const Rect& rect, const CornerRadii& radii = {});
  void popClip();
  const Rect& clipBounds() const { return clips_.back(); }
  bool isVisible(const Rect& rect) const { return rect.overlaps(clips_.back()); }

  // The area the commands recorded so far cover (their ink within the clip in force), reset
  // for a box about to paint; endInk gives the box what it covered and adds it back.
  Rect beginInk() { return std::exchange(ink_, Rect{}); }
  Rect endInk(const Rect& before) {
    const Rect box = ink_;
    ink_ = before.united(box);
    return box;
  }

  DisplayList& list() { return list_; }

 private:
  void record(DisplayCommand command);

  DisplayList& list_;
  std::vector<Rect> clips_{};
  Rect ink_{};
};

// The boxes under a pointer position, deepest first.
class HitTestResult {
 public:
  void add(RenderBox* box) { path_.push_back(box); }
  const std::vector<RenderBox*>& path() const { return path_; }

 private:
  std::vector<RenderBox*> path_{};
};

enum class LayoutEffect { Layout, Paint };

class RenderBox {
 public:
  RenderBox() = default;
  virtual ~RenderBox();
  RenderBox(const RenderBox&) = delete;
  RenderBox& operator=(const RenderBox&) = delete;

  void layout(const BoxConstraints& constraints);
  Size size() const { return size_; }
  Offset offset() const { return offset_; }  // relative to the parent box
  const BoxConstraints& constraints() const { return constraints_; }
  bool needsLayout() const { return needsLayout_; }
  RenderBox* parent() const { return parent_; }
  const std::vector<RenderBox*>& children() const { return children_; }
  Element* element() const { return element_; }
  ViewBinding* owner() const { return owner_; }

  Offset globalOffset() const;
  Rect globalRect() const { return Rect::fromOriginSize(globalOffset(), size_); }

  // This box must be laid out again; what it paints changes too.
  void markNeedsLayout();
  // This box must be laid out again but paints as before, apart from what then moves or
  // resizes in it (which damages itself): for a child's properties that belong to its
  // parent's layout, such as flex factors and positions in a stack.
  void markLayoutDirty();
  void markNeedsPaint();

  // Paints this box and its children with its top-left corner at `origin` (window space).
  virtual void paint(Canvas& canvas, Offset origin) { paintChildren(canvas, origin); }
  // Adds the boxes under `position` (relative to this box) to `result`; true when hit.
  virtual bool hitTest(HitTestResult& result, Offset position);
  // Pointer events for a box that was hit: Down, then Move/Up/Cancel of the same pointer
  // wherever it goes, Wheel at the pointer. `position` is relative to this box. Returning true
  // from a Wheel stops it from reaching the boxes below (further up the path).
  virtual bool handlePointer(const PointerEvent& /*event*/, Offset /*position*/) { return false; }
  // Hover: boxes that want it are told when the pointer enters and leaves them.
  virtual bool wantsHover() const { return false; }
  virtual void hoverChanged(bool /*inside*/) {}
  virtual std::optional<MouseCursor> cursor() const { return std::nullopt; }

  // ---- The element tree's machinery.
  void attach(ViewBinding* owner, Element* element);
  void setChildren(std::vector<RenderBox*> children);

  // ---- Damage tracking, for parents and the binding.
  // Paints through paint() and keeps the area that it covered.
  void paintTracked(Canvas& canvas, Offset origin);
  // What this box and its children covered in the binding's paint pass `pass` (window space,
  // within the clip), or nothing when that pass did not paint it.
  Rect paintedIn(uint64_t pass) const { return paintedPass_ == pass ? painted_ : Rect{}; }
  bool damageQueued() const { return damageQueued_; }
  void damageTaken() { damageQueued_ = false; }

 protected:
  // Sets the size (kept within the constraints) and the children's offsets. The default
  // passes the constraints to a single child and takes its size, or takes the smallest size.
  virtual void performLayout();
  virtual bool hitTestSelf(Offset /*position*/) { return false; }

  void setSize(Size size) { size_ = constraints_.constrain(size); }
  void setChildOffset(RenderBox& child, Offset offset);
  RenderBox* onlyChild() const { return children_.empty() ? nullptr : children_.front(); }
  void paintChild(RenderBox& child, Canvas& canvas, Offset origin);
  void paintChildren(Canvas& canvas, Offset origin);
  bool hitTestChildren(HitTestResult& result, Offset position);

  // Assigns a property and marks the box for layout or paint when the value changed.
  template <class T>
  void assign(T& field, const T& value, LayoutEffect effect) {
    if (field == value) return;
    field = value;
    effect == LayoutEffect::Layout ? markNeedsLayout() : markNeedsPaint();
  }

 private:
  // Queues this box's painting as changed: its area on screen is damaged now, its new area
  // after the next paint.
  void markDamaged();
  void damageChildrenChange(const std::vector<RenderBox*>& next);

  ViewBinding* owner_ = nullptr;
  Element* element_ = nullptr;
  RenderBox* parent_ = nullptr;
  std::vector<RenderBox*> children_{};
  BoxConstraints constraints_{};
  Size size_{};
  Offset offset_{};
  bool needsLayout_ = true;
  bool hasLayout_ = false;
  Rect painted_{};
  uint64_t paintedPass_ = 0;
  bool damageQueued_ = false;
};

}  // namespace tovela::ui
