// Row and Column layout.
#include <stdexcept>

#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::ui {

namespace {

// Holds the flex factor and fit that RenderFlex reads; a factor of zero or less makes the child
// inflexible.
class RenderFlexible final : public RenderBox {
 public:
  int flex_ = 1;
  FlexFit fit_ = FlexFit::Loose;
};

// Lays out its children along axis_ in three passes.
class RenderFlex final : public RenderBox {
 public:
  Axis axis_ = Axis::Horizontal;
  MainAxisAlignment mainAxisAlignment_ = MainAxisAlignment::Start;
  CrossAxisAlignment crossAxisAlignment_ = CrossAxisAlignment::Center;
  MainAxisSize mainAxisSize_ = MainAxisSize::Max;
  float spacing_ = 0;
  TextDirection direction_ = TextDirection::LeftToRight;

 protected:
  // These map a size onto the main or cross axis, so the layout code is shared by rows and
  // columns.
  float mainOf(Size s) const { return axis_ == Axis::Horizontal ? s.width : s.height; }
  float crossOf(Size s) const { return axis_ == Axis::Horizontal ? s.height : s.width; }

  // Stretch with a bounded cross axis gives minCross = maxCross, so the child must fill the cross
  // axis; otherwise the child may be anything up to maxCross.
  BoxConstraints childConstraints(float minMain, float maxMain, float maxCross) const {
    float minCross =
        crossAxisAlignment_ == CrossAxisAlignment::Stretch && maxCross < kInfinity ? maxCross : 0;
    return axis_ == Axis::Horizontal ? BoxConstraints{minMain, maxMain, minCross, maxCross}
                                     : BoxConstraints{minCross, maxCross, minMain, maxMain};
  }

  // Pass 1 lays out the inflexible children with an unbounded main axis; pass 2 shares the
  // rest of a bounded main axis among the flexible ones by their factors; pass 3 places all
  // children along the main axis (mirrored for a row in right-to-left text) and across it.
  void performLayout() override {
    const BoxConstraints& c = constraints();
    const bool horizontal = axis_ == Axis::Horizontal;
    const float maxMain = horizontal ? c.maxWidth : c.maxHeight;
    const float maxCross = horizontal ? c.maxHeight : c.maxWidth;
    const auto& kids = children();
    // Spacing goes only between children, giving n - 1 gaps.
    const float totalSpacing = kids.empty() ? 0 : spacing_ * static_cast<float>(kids.size() - 1);

    // Pass 1.
    float allocated = 0;
    int totalFlex = 0;
    for (RenderBox* child : kids) {
      // Flexible children are counted for pass 2 and skipped here.
      if (auto* flexible = dynamic_cast<RenderFlexible*>(child); flexible && flexible->flex_ > 0) {
        totalFlex += flexible->flex_;
        continue;
      }
      // Inflexible children get an unbounded main axis, so they take their natural length.
      child->layout(childConstraints(0, kInfinity, maxCross));
      allocated += mainOf(child->size());
    }

    // Pass 2.
    if (totalFlex > 0) {
      // Shares of an unbounded main axis cannot be computed, so this throws instead of dividing
      // infinity.
      if (maxMain == kInfinity) {
        throw std::logic_error(horizontal
                                   ? "a Row with flexible children needs a bounded width"
                                   : "a Column with flexible children needs a bounded height");
      }
      // Example: maxMain 300, inflexible children taking 100, and two gaps of 10 leave 180; flex
      // factors 1 and 2 give a perFlex of 60 and shares of 60 and 120. Tight makes each child
      // exactly its share; Loose lets it be smaller.
      const float free = std::max(0.0f, maxMain - allocated - totalSpacing);
      const float perFlex = free / static_cast<float>(totalFlex);
      for (RenderBox* child : kids) {
        auto* flexible = dynamic_cast<RenderFlexible*>(child);
        if (!flexible || flexible->flex_ <= 0) continue;
        const float share = perFlex * static_cast<float>(flexible->flex_);
        const float minMain = flexible->fit_ == FlexFit::Tight ? share : 0;
        child->layout(childConstraints(minMain, share, maxCross));
        // The child's actual length is added, which may be less than its share under Loose.
        allocated += mainOf(child->size());
      }
    }

    float crossSize = 0;
    for (RenderBox* child : kids) crossSize = std::max(crossSize, crossOf(child->size()));
    if (crossAxisAlignment_ == CrossAxisAlignment::Stretch && maxCross < kInfinity)
      crossSize = maxCross;
    const float contentMain = allocated + totalSpacing;
    const float wantedMain =
        mainAxisSize_ == MainAxisSize::Max && maxMain < kInfinity ? maxMain : contentMain;
    setSize(horizontal ? Size{wantedMain, crossSize} : Size{crossSize, wantedMain});
    // Both extents are read back from size() so that pass 3 works from the stored size.
    const float mainSize = mainOf(size());
    crossSize = crossOf(size());

    // Pass 3.
    const float remaining = mainSize - contentMain;
    const float n = static_cast<float>(kids.size());
    float leading = 0;
    float between = spacing_;
    switch (mainAxisAlignment_) {
      case MainAxisAlignment::Start:
        break;
      case MainAxisAlignment::End:
        leading = remaining;
        break;
      case MainAxisAlignment::Center:
        leading = remaining / 2;
        break;
      case MainAxisAlignment::SpaceBetween:
        // Example: remaining 60 with 4 children adds 20 to every gap; a single child stays at the
        // start.
        if (kids.size() > 1) between += std::max(0.0f, remaining) / (n - 1);
        break;
      case MainAxisAlignment::SpaceAround:
        if (!kids.empty()) {
          // Example: remaining 60 with 3 children gives leading 10, and each gap grows by 20, so
          // each child has 10 on both of its sides.
          leading = std::max(0.0f, remaining) / n / 2;
          between += leading * 2;
        }
        break;
      case MainAxisAlignment::SpaceEvenly:
        if (!kids.empty()) {
          // Example: remaining 60 with 3 children gives 15 before, between and after the children.
          leading = std::max(0.0f, remaining) / (n + 1);
          between += leading;
        }
        break;
    }

    // Across a column, start is the reading direction's start side; across a row, the top.
    const bool crossMirrored = !horizontal && direction_ == TextDirection::RightToLeft;
    const bool mainMirrored = horizontal && direction_ == TextDirection::RightToLeft;
    float position = leading;
    for (RenderBox* child : kids) {
      const float childMain = mainOf(child->size());
      const float childCross = crossOf(child->size());
      float cross = 0;
      switch (crossAxisAlignment_) {
        case CrossAxisAlignment::Start:
        case CrossAxisAlignment::Stretch:
          // Stretch is placed like Start; in a right-to-left column, the start side is the right.
          cross = crossMirrored ? crossSize - childCross : 0;
          break;
        case CrossAxisAlignment::End:
          cross = crossMirrored ? 0 : crossSize - childCross;
          break;
        case CrossAxisAlignment::Center:
          cross = (crossSize - childCross) / 2;
          break;
      }
      // In a right-to-left row, positions are measured from the right edge: mainSize 300, position
      // 10 and a 50-long child give 240.
      const float main = mainMirrored ? mainSize - position - childMain : position;
      setChildOffset(*child, horizontal ? Offset{main, cross} : Offset{cross, main});
      position += childMain + between;
    }
  }
};

}  // namespace

Flex::Flex(Axis axis, FlexProps props)
    : MultiChildRenderObjectView(std::move(props.children), std::move(props.key)),
      axis_(axis),
      mainAxisAlignment_(props.mainAxisAlignment),
      crossAxisAlignment_(props.crossAxisAlignment),
      mainAxisSize_(props.mainAxisSize),
      spacing_(props.spacing) {}

std::unique_ptr<RenderBox> Flex::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderFlex>();
  updateRenderBox(context, *box);
  return box;
}

// Every field is compared before it is copied over, and the direction from context is included, so
// a relayout is asked for only when something differs.
void Flex::updateRenderBox(BuildContext& context, RenderBox& box) const {
  auto& flex = static_cast<RenderFlex&>(box);
  flex.axis_ = axis_;
  bool changed = flex.mainAxisAlignment_ != mainAxisAlignment_ ||
                 flex.crossAxisAlignment_ != crossAxisAlignment_ ||
                 flex.mainAxisSize_ != mainAxisSize_ || flex.spacing_ != spacing_;
  flex.mainAxisAlignment_ = mainAxisAlignment_;
  flex.crossAxisAlignment_ = crossAxisAlignment_;
  flex.mainAxisSize_ = mainAxisSize_;
  flex.spacing_ = spacing_;
  TextDirection direction = Directionality::of(context);
  changed = changed || flex.direction_ != direction;
  flex.direction_ = direction;
  if (changed) flex.markNeedsLayout();
}

Flexible::Flexible(FlexibleProps props)
    : SingleChildRenderObjectView(std::move(props.child), std::move(props.key)),
      flex_(props.flex),
      fit_(props.fit) {}

std::unique_ptr<RenderBox> Flexible::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderFlexible>();
  updateRenderBox(context, *box);
  return box;
}

void Flexible::updateRenderBox(BuildContext&, RenderBox& box) const {
  auto& flexible = static_cast<RenderFlexible&>(box);
  // Nothing is marked when neither the factor nor the fit has changed.
  if (flexible.flex_ == flex_ && flexible.fit_ == fit_) return;
  flexible.flex_ = flex_;
  flexible.fit_ = fit_;
  // The flex factors are the parent's business: its layout must run again.
  flexible.markNeedsLayout();
  if (flexible.parent()) flexible.parent()->markLayoutDirty();
}

}  // namespace tovela::ui
