// Layout views: rows and columns with flexible children and spacing, padding, alignment,
// constrained and sized boxes, stacking, a vertically scrolling area, and a view that builds
// from the constraints its parent gives it.
//
// Every horizontal "start" and "end" follows the text direction in force (Directionality):
// in right-to-left text a row places its first child at the right, start alignment means
// right, and start insets are on the right. Views are immutable values made with a props
// struct, e.g.
//   Column({.mainAxisAlignment = MainAxisAlignment::Center, .spacing = 8,
//           .children = {RawText({.text = "Tovela"}), Expanded(list)}});
// Null entries in a children list are skipped, so conditional children read naturally.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "tovela/ui/geometry.h"
#include "tovela/ui/render_object_view.h"
#include "tovela/ui/view.h"

namespace tovela::ui {

// ---- Row and Column

enum class Axis { Horizontal, Vertical };
enum class MainAxisAlignment { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class CrossAxisAlignment { Start, End, Center, Stretch };
enum class MainAxisSize { Max, Min };

struct FlexProps {
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::Start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::Center;
  MainAxisSize mainAxisSize = MainAxisSize::Max;
  float spacing = 0;  // between neighbouring children
  std::vector<AnyView> children{};
  std::optional<Key> key{};
};

// Lays its children out along one axis. Flexible children share what the others leave of a
// bounded main axis, by their flex factors; a flexible child in an unbounded main axis is a
// programming error.
class Flex : public MultiChildRenderObjectView {
 public:
  Flex(Axis axis, FlexProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  Axis axis_{};
  MainAxisAlignment mainAxisAlignment_{};
  CrossAxisAlignment crossAxisAlignment_{};
  MainAxisSize mainAxisSize_{};
  float spacing_{};
};

class Row : public Flex {
 public:
  explicit Row(FlexProps props) : Flex(Axis::Horizontal, std::move(props)) {}
};

class Column : public Flex {
 public:
  explicit Column(FlexProps props) : Flex(Axis::Vertical, std::move(props)) {}
};

enum class FlexFit {
  Loose,  // the child may be smaller than its share
  Tight,  // the child fills its share
};

struct FlexibleProps {
  int flex = 1;
  FlexFit fit = FlexFit::Loose;
  AnyView child{};
  std::optional<Key> key{};
};

class Flexible : public SingleChildRenderObjectView {
 public:
  explicit Flexible(FlexibleProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  int flex_{};
  FlexFit fit_{};
};

// A flexible child that fills its share.
class Expanded : public Flexible {
 public:
  explicit Expanded(AnyView child, int flex = 1)
      : Flexible({.flex = flex, .fit = FlexFit::Tight, .child = std::move(child)}) {}
};

// ---- Boxes

struct PaddingProps {
  EdgeInsets padding{};
  AnyView child{};
  std::optional<Key> key{};
};

class Padding : public SingleChildRenderObjectView {
 public:
  explicit Padding(PaddingProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  EdgeInsets padding_{};
};

struct AlignProps {
  Alignment alignment = Alignment::center();
  // When set, the box is this many times the child's size in that dimension; otherwise it is
  // as big as the constraints allow (or the child's size when unbounded).
  std::optional<float> widthFactor{};
  std::optional<float> heightFactor{};
  AnyView child{};
  std::optional<Key> key{};
};

class Align : public SingleChildRenderObjectView {
 public:
  explicit Align(AlignProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  Alignment alignment_{};
  std::optional<float> widthFactor_{};
  std::optional<float> heightFactor_{};
};

class Center : public Align {
 public:
  explicit Center(AnyView child) : Align({.child = std::move(child)}) {}
};

struct ConstrainedBoxProps {
  BoxConstraints constraints{};  // e.g. {.maxWidth = 460}
  AnyView child{};
  std::optional<Key> key{};
};

// Adds constraints to those of the parent (kept within the parent's).
class ConstrainedBox : public SingleChildRenderObjectView {
 public:
  explicit ConstrainedBox(ConstrainedBoxProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  BoxConstraints constraints_{};
};

struct SizedBoxProps {
  std::optional<float> width{};   // kInfinity fills the parent's width
  std::optional<float> height{};  // kInfinity fills the parent's height
  AnyView child{};
  std::optional<Key> key{};
};

// A box of a fixed width and/or height (unset dimensions follow the child).
class SizedBox : public ConstrainedBox {
 public:
  explicit SizedBox(SizedBoxProps props);
  static SizedBox expand(AnyView child = nullptr) {
    return SizedBox({.width = kInfinity, .height = kInfinity, .child = std::move(child)});
  }
};

// ---- Stacking

enum class StackFit {
  Loose,   // non-positioned children get the parent's constraints loosened
  Expand,  // non-positioned children fill the stack
};

struct StackProps {
  Alignment alignment = Alignment::topStart();  // for non-positioned children
  StackFit fit = StackFit::Loose;
  std::vector<AnyView> children{};  // back to front
  std::optional<Key> key{};
};

// Layers its children on top of each other. The stack is as big as its largest non-positioned
// child (or the biggest the constraints allow when all are positioned). A pointer goes to the
// topmost child under it only.
class Stack : public MultiChildRenderObjectView {
 public:
  explicit Stack(StackProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  Alignment alignment_{};
  StackFit fit_{};
};

struct PositionedProps {
  std::optional<float> start{};
  std::optional<float> top{};
  std::optional<float> end{};
  std::optional<float> bottom{};
  std::optional<float> width{};
  std::optional<float> height{};
  AnyView child{};
  std::optional<Key> key{};
};

// A child of a Stack placed by distances from the stack's edges.
class Positioned : public SingleChildRenderObjectView {
 public:
  explicit Positioned(PositionedProps props);
  static Positioned fill(AnyView child) {
    return Positioned({.start = 0, .top = 0, .end = 0, .bottom = 0, .child = std::move(child)});
  }
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  PositionedProps props_{};
};

// ---- Scrolling

struct ScrollViewProps {
  AnyView child{};
  std::optional<Key> key{};
};

// A vertically scrolling area: its child is laid out with unbounded height and shown through
// the area's box, moved by the mouse wheel and by dragging. The offset is kept while the area
// stays at its place and is clamped when the content shrinks.
class ScrollView : public SingleChildRenderObjectView {
 public:
  explicit ScrollView(ScrollViewProps props);
  explicit ScrollView(AnyView child) : ScrollView(ScrollViewProps{.child = std::move(child)}) {}
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
};

// ---- Building from constraints

using ConstraintsBuilder = std::function<AnyView(BuildContext&, const BoxConstraints&)>;

struct LayoutBuilderProps {
  ConstraintsBuilder builder{};
  std::optional<Key> key{};
};

// Builds its child during layout, from the constraints its parent gives it; it builds again
// when those change or when it is rebuilt.
class LayoutBuilder : public RenderObjectView {
 public:
  explicit LayoutBuilder(LayoutBuilderProps props);
  explicit LayoutBuilder(ConstraintsBuilder builder)
      : LayoutBuilder(LayoutBuilderProps{.builder = std::move(builder)}) {}
  const ConstraintsBuilder& builder() const { return builder_; }
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  std::unique_ptr<Element> createElement() const override;

 private:
  ConstraintsBuilder builder_{};
};

}  // namespace tovela::ui
