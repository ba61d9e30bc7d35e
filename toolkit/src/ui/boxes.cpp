// Padding, alignment, constrained and sized boxes, stacking.
#include <cmath>

#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::ui {

namespace {

// Lays the child out inside the parent's constraints shrunk by the insets, offsets it by the left
// and top insets, and takes the child's size plus the insets. For example, insets of left 8, right
// 4, top 2 and bottom 2 around a 100x20 child give a 112x24 box with the child at (8, 2).
class RenderPadding final : public RenderBox {
 public:
  EdgeInsets padding_;
  TextDirection direction_ = TextDirection::LeftToRight;

 protected:
  void performLayout() override {
    // The insets are resolved against the text direction held in direction_, so a change of
    // direction alone changes the result and needs a relayout.
    SideInsets in = padding_.resolve(direction_);
    if (RenderBox* child = onlyChild()) {
      child->layout(constraints().deflate(in));
      setChildOffset(*child, {in.left, in.top});
      setSize({child->size().width + in.horizontal(), child->size().height + in.vertical()});
    } else {
      // With no child, only the insets take up space.
      setSize({in.horizontal(), in.vertical()});
    }
  }
};

// Lets the child be any size up to the parent's limits and places it inside its own box by
// alignment_; a width or height factor sizes the box as a multiple of the child along that axis.
class RenderAlign final : public RenderBox {
 public:
  Alignment alignment_;
  std::optional<float> widthFactor_;
  std::optional<float> heightFactor_;
  TextDirection direction_ = TextDirection::LeftToRight;

 protected:
  void performLayout() override {
    const BoxConstraints& c = constraints();
    RenderBox* child = onlyChild();
    if (!child) {
      // With no child, the box fills each bounded axis and is zero along an unbounded one.
      setSize({c.hasBoundedWidth() ? c.maxWidth : 0, c.hasBoundedHeight() ? c.maxHeight : 0});
      return;
    }
    child->layout(c.loosen());
    Size cs = child->size();
    // Example: with widthFactor 2 and a 50-wide child the width is 100; with no factor it is
    // maxWidth (say 300) when bounded, or 50 when unbounded, so the box shrinks to the child.
    float w =
        widthFactor_ ? cs.width * *widthFactor_ : (c.hasBoundedWidth() ? c.maxWidth : cs.width);
    float h = heightFactor_ ? cs.height * *heightFactor_
                            : (c.hasBoundedHeight() ? c.maxHeight : cs.height);
    setSize({w, h});
    // The offset is computed only after setSize, because inscribe places the child within the
    // final size.
    setChildOffset(*child, alignment_.inscribe(size(), cs, direction_));
  }
};

// Combines extra_ with the parent's constraints; the child is laid out with the result and the box
// takes the child's size, with the child at the origin.
class RenderConstrainedBox final : public RenderBox {
 public:
  BoxConstraints extra_;

 protected:
  void performLayout() override {
    // The merged constraints are what both the child and the childless size obey.
    BoxConstraints c = extra_.enforce(constraints());
    if (RenderBox* child = onlyChild()) {
      child->layout(c);
      setChildOffset(*child, {});
      setSize(child->size());
    } else {
      // With no child, the box takes the smallest size c allows, so a SizedBox with a fixed width
      // and height still takes up that space when it is empty.
      setSize(c.constrain({0, 0}));
    }
  }
};

// Carries only the placement values; RenderStack recognises it by its type and reads props_ to
// size and place it.
class RenderPositioned final : public RenderBox {
 public:
  PositionedProps props_;
};

// Sizes itself from its non-positioned children and places them by alignment_, then lays out each
// RenderPositioned child against its edges.
class RenderStack final : public RenderBox {
 public:
  Alignment alignment_;
  StackFit fit_ = StackFit::Loose;
  TextDirection direction_ = TextDirection::LeftToRight;

 protected:
  // Non-positioned children first decide the stack's size; positioned ones are then placed
  // by their distances from its edges (start and end following the text direction).
  void performLayout() override {
    const BoxConstraints& c = constraints();
    // Expand forces every in-flow child to the largest allowed size; Loose lets each child be
    // anything up to the maximum.
    BoxConstraints childConstraints =
        fit_ == StackFit::Expand ? BoxConstraints::tight(c.biggest()) : c.loosen();
    bool anyInFlow = false;
    // Starting from the smallest allowed size keeps the stack at or above the minimum constraints
    // while it grows to the largest in-flow child on each axis.
    Size size = c.smallest();
    for (RenderBox* child : children()) {
      // The box's dynamic type is the only thing that marks a child as positioned; those children
      // do not take part in sizing the stack.
      if (dynamic_cast<RenderPositioned*>(child)) continue;
      anyInFlow = true;
      child->layout(childConstraints);
      size.width = std::max(size.width, child->size().width);
      size.height = std::max(size.height, child->size().height);
    }
    // With only positioned children, or none at all, the stack takes the largest size, but only
    // when both axes are bounded; otherwise it stays at the smallest size.
    if (!anyInFlow && c.hasBoundedWidth() && c.hasBoundedHeight()) size = c.biggest();
    setSize(size);
    const Size box = this->size();

    for (RenderBox* child : children()) {
      auto* positioned = dynamic_cast<RenderPositioned*>(child);
      if (!positioned) {
        setChildOffset(*child, alignment_.inscribe(box, child->size(), direction_));
        continue;
      }
      const PositionedProps& p = positioned->props_;
      const bool ltr = direction_ == TextDirection::LeftToRight;
      // Start and end become physical sides here: in right-to-left text, start is the right edge.
      std::optional<float> left = ltr ? p.start : p.end;
      std::optional<float> right = ltr ? p.end : p.start;
      // An axis with neither a fixed size nor both edges set keeps the default-constructed limits
      // of pc.
      BoxConstraints pc;
      if (p.width) {
        pc.minWidth = pc.maxWidth = *p.width;
      } else if (left && right) {
        // Both edges set with no width fix the width to the gap between them; for example, a box
        // 300 wide with left 20 and right 30 gives a tight 250. A negative gap becomes 0.
        pc.minWidth = pc.maxWidth = std::max(0.0f, box.width - *left - *right);
      }
      if (p.height) {
        pc.minHeight = pc.maxHeight = *p.height;
      } else if (p.top && p.bottom) {
        pc.minHeight = pc.maxHeight = std::max(0.0f, box.height - *p.top - *p.bottom);
      }
      positioned->layout(pc);
      const Size cs = positioned->size();
      Offset aligned = alignment_.inscribe(box, cs, direction_);
      // The left edge wins; otherwise the right edge counts from the right side (box 300, right
      // 10, child 50 gives x = 240); with neither edge, the stack's alignment places the child on
      // that axis.
      float x = left ? *left : right ? box.width - *right - cs.width : aligned.x;
      // The same precedence applies vertically: top, then bottom, then alignment.
      float y = p.top ? *p.top : p.bottom ? box.height - *p.bottom - cs.height : aligned.y;
      setChildOffset(*positioned, {x, y});
    }
  }
};

}  // namespace

// ---- Padding

Padding::Padding(PaddingProps props)
    : SingleChildRenderObjectView(std::move(props.child), std::move(props.key)),
      padding_(props.padding) {}

// A new box is filled in by updateRenderBox, so creating and updating set the same fields.
std::unique_ptr<RenderBox> Padding::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderPadding>();
  updateRenderBox(context, *box);
  return box;
}

void Padding::updateRenderBox(BuildContext& context, RenderBox& box) const {
  auto& b = static_cast<RenderPadding&>(box);
  TextDirection direction = Directionality::of(context);
  // Nothing is relaid out when neither the padding nor the direction has changed; the direction
  // counts because resolve depends on it.
  if (b.padding_ == padding_ && b.direction_ == direction) return;
  b.padding_ = padding_;
  b.direction_ = direction;
  b.markNeedsLayout();
}

// ---- Align

Align::Align(AlignProps props)
    : SingleChildRenderObjectView(std::move(props.child), std::move(props.key)),
      alignment_(props.alignment),
      widthFactor_(props.widthFactor),
      heightFactor_(props.heightFactor) {}

std::unique_ptr<RenderBox> Align::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderAlign>();
  updateRenderBox(context, *box);
  return box;
}

// The factors and the direction from context are compared as well as the alignment, since each one
// changes the size or the offset in RenderAlign.
void Align::updateRenderBox(BuildContext& context, RenderBox& box) const {
  auto& b = static_cast<RenderAlign&>(box);
  TextDirection direction = Directionality::of(context);
  if (b.alignment_ == alignment_ && b.widthFactor_ == widthFactor_ &&
      b.heightFactor_ == heightFactor_ && b.direction_ == direction)
    return;
  b.alignment_ = alignment_;
  b.widthFactor_ = widthFactor_;
  b.heightFactor_ = heightFactor_;
  b.direction_ = direction;
  b.markNeedsLayout();
}

// ---- ConstrainedBox and SizedBox

ConstrainedBox::ConstrainedBox(ConstrainedBoxProps props)
    : SingleChildRenderObjectView(std::move(props.child), std::move(props.key)),
      constraints_(props.constraints) {}

std::unique_ptr<RenderBox> ConstrainedBox::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderConstrainedBox>();
  updateRenderBox(context, *box);
  return box;
}

// No context is needed: the constraints do not depend on the text direction.
void ConstrainedBox::updateRenderBox(BuildContext&, RenderBox& box) const {
  auto& b = static_cast<RenderConstrainedBox&>(box);
  if (b.extra_ == constraints_) return;
  b.extra_ = constraints_;
  b.markNeedsLayout();
}

namespace {
// Fixes each given axis tightly and leaves a missing axis at BoxConstraints' default; for example,
// width 40 with no height gives minWidth = maxWidth = 40.
BoxConstraints sizedConstraints(std::optional<float> width, std::optional<float> height) {
  BoxConstraints c;
  if (width) c.minWidth = c.maxWidth = *width;
  if (height) c.minHeight = c.maxHeight = *height;
  return c;
}
}  // namespace

// A SizedBox is only a ConstrainedBox with these constraints, so it uses RenderConstrainedBox and
// its update rules.
SizedBox::SizedBox(SizedBoxProps props)
    : ConstrainedBox({.constraints = sizedConstraints(props.width, props.height),
                      .child = std::move(props.child),
                      .key = std::move(props.key)}) {}

// ---- Stack and Positioned

Stack::Stack(StackProps props)
    : MultiChildRenderObjectView(std::move(props.children), std::move(props.key)),
      alignment_(props.alignment),
      fit_(props.fit) {}

std::unique_ptr<RenderBox> Stack::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderStack>();
  updateRenderBox(context, *box);
  return box;
}

// The direction is compared too, because it decides which side start and end map to and where the
// alignment places children.
void Stack::updateRenderBox(BuildContext& context, RenderBox& box) const {
  auto& b = static_cast<RenderStack&>(box);
  TextDirection direction = Directionality::of(context);
  if (b.alignment_ == alignment_ && b.fit_ == fit_ && b.direction_ == direction) return;
  b.alignment_ = alignment_;
  b.fit_ = fit_;
  b.direction_ = direction;
  b.markNeedsLayout();
}

// The child is handed to the base before props_ is stored, and it is then cleared from props_ so
// that props_ holds only placement values.
Positioned::Positioned(PositionedProps props)
    : SingleChildRenderObjectView(props.child, props.key), props_(std::move(props)) {
  props_.child = nullptr;
}

std::unique_ptr<RenderBox> Positioned::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderPositioned>();
  updateRenderBox(context, *box);
  return box;
}

// Only the six placement fields are compared; the child and the key do not affect the box.
void Positioned::updateRenderBox(BuildContext&, RenderBox& box) const {
  auto& b = static_cast<RenderPositioned&>(box);
  const PositionedProps& a = b.props_;
  const PositionedProps& n = props_;
  if (a.start == n.start && a.top == n.top && a.end == n.end && a.bottom == n.bottom &&
      a.width == n.width && a.height == n.height)
    return;
  b.props_ = props_;
  b.markNeedsLayout();
  // RenderStack reads these props during its own layout, so the parent is marked as well; marking
  // this box alone would leave the old placement.
  if (b.parent()) b.parent()->markLayoutDirty();
}

}  // namespace tovela::ui
