// Directionality, plain text, custom painting, rounded clipping and semantic labels.
#include "tovela/ui/basic_views.h"

#include <algorithm>

#include "tovela/ui/view_binding.h"

namespace tovela::ui {

// ---- Directionality

Directionality::Directionality(DirectionalityProps props)
    : InheritedView(std::move(props.child), std::move(props.key)), direction_(props.direction) {}

// Dependents are notified only when the direction changes.
bool Directionality::updateShouldNotify(const InheritedView& oldView) const {
  return static_cast<const Directionality&>(oldView).direction_ != direction_;
}

// dependOn makes the context depend on the nearest Directionality. With no such ancestor, the
// direction is left to right.
TextDirection Directionality::of(const BuildContext& context) {
  const Directionality* d = context.dependOn<Directionality>();
  return d ? d->direction() : TextDirection::LeftToRight;
}

// ---- RawText

namespace {

class RenderText final : public RenderBox {
 public:
  void set(const RawTextProps& props, TextDirection direction) {
    // Only changes that can change the broken lines or their measurement relayout. Colour and
    // alignment changes only repaint.
    bool layoutChanged = props.text != props_.text ||
                         props.style.fontFamily != props_.style.fontFamily ||
                         props.style.fontSize != props_.style.fontSize ||
                         props.style.weight != props_.style.weight || props.wrap != props_.wrap ||
                         props.maxLines != props_.maxLines || direction != direction_;
    bool paintChanged = props.style.color != props_.style.color || props.align != props_.align;
    props_ = props;
    direction_ = direction;
    if (layoutChanged) {
      // Clearing the cache makes the next layout break the lines again, even at the same width.
      linesFor_.reset();
      markNeedsLayout();
    } else if (paintChanged) {
      markNeedsPaint();
    }
  }

  // Text answers hits on its whole box, so a tap on a label reaches the view around it.
  bool hitTestSelf(Offset) override { return true; }

 protected:
  void performLayout() override {
    const float maxWidth = constraints().maxWidth;
    // Lines are broken again only when the width differs from the cached one. A second layout at
    // the same maxWidth reuses them.
    if (!linesFor_ || *linesFor_ != maxWidth) {
      breakLines(maxWidth);
      linesFor_ = maxWidth;
    }
    float width = 0, height = 0;
    for (const Line& line : lines_) {
      width = std::max(width, line.metrics.width);
      height += line.metrics.height;
    }
    // The width is that of the widest line and the height is the sum of the line heights.
    setSize({width, height});
  }

  void paint(Canvas& canvas, Offset origin) override {
    const float boxWidth = size().width;
    float y = origin.y;
    const bool ltr = direction_ == TextDirection::LeftToRight;
    for (const Line& line : lines_) {
      // Example: a 100-wide box with a 60-wide line gives free 40. Start then places the line at 0
      // for LTR and 40 for RTL, and Center places it at 20.
      const float free = boxWidth - line.metrics.width;
      float x = 0;
      switch (props_.align) {
        case TextAlign::Start:
          x = ltr ? 0 : free;
          break;
        case TextAlign::End:
          x = ltr ? free : 0;
          break;
        case TextAlign::Center:
          x = free / 2;
          break;
      }
      canvas.drawText(DrawText{.text = line.text,
                               .fontFamily = props_.style.fontFamily,
                               .fontSize = props_.style.fontSize,
                               .weight = props_.style.weight,
                               .color = props_.style.color,
                               .direction = direction_,
                               .origin = {origin.x + x, y},
                               .width = line.metrics.width,
                               .height = line.metrics.height,
                               .ascent = line.metrics.ascent});
      y += line.metrics.height;
    }
    // A single entry covers the whole text and the whole box, added after all the lines.
    canvas.addSemantics(SemanticEntry{.role = SemanticRole::Text,
                                      .label = props_.text,
                                      .rect = Rect::fromOriginSize(origin, size())});
  }

 private:
  struct Line {
    std::string text;
    TextMetrics metrics;
  };

  TextMetrics measure(std::string_view text) {
    return owner()->textMeasurer().measure(text, props_.style, direction_);
  }

  bool full() const {
    // A maxLines of 0 or less means no limit.
    return props_.maxLines > 0 && lines_.size() >= static_cast<size_t>(props_.maxLines);
  }

  // Greedy breaking between words: each line takes as many words as fit; a word wider than
  // the whole width makes a line of its own.
  void breakLines(float maxWidth) {
    lines_.clear();
    std::string_view rest = props_.text;
    // Each '\n' starts a new paragraph. Once maxLines is reached, the rest of the text is dropped.
    // Empty text still makes one empty line.
    while (!full()) {
      size_t newline = rest.find('\n');
      std::string_view paragraph = rest.substr(0, newline);
      breakParagraph(paragraph, maxWidth);
      if (newline == std::string_view::npos) break;
      rest.remove_prefix(newline + 1);
    }
  }

  void breakParagraph(std::string_view paragraph, float maxWidth) {
    TextMetrics whole = measure(paragraph);
    // NoWrap, or a paragraph that fits, gives one line even when that line is wider than maxWidth.
    if (props_.wrap == TextWrap::NoWrap || whole.width <= maxWidth) {
      lines_.push_back({std::string(paragraph), whole});
      return;
    }
    std::string_view rest = paragraph;
    // A paragraph can stop partway when maxLines is reached, and its remainder is dropped.
    while (!rest.empty() && !full()) {
      // Extend the line word by word while it fits.
      size_t end = 0;
      TextMetrics fitted{};
      bool any = false;
      while (end < rest.size()) {
        // Example: for "ab cd ef", the candidates end at 2 ("ab"), then 5 ("ab cd"), then the end.
        // Each search starts past the space already used.
        size_t space = rest.find(' ', end == 0 ? 0 : end + 1);
        size_t candidateEnd = space == std::string_view::npos ? rest.size() : space;
        TextMetrics m = measure(rest.substr(0, candidateEnd));
        // Once one word has fitted, an extension that is too wide ends the line before that word.
        if (any && m.width > maxWidth) break;
        fitted = m;
        end = candidateEnd;
        any = true;
        // A first word that is too wide is still kept, so every line takes at least one word and
        // the loop always advances.
        if (m.width > maxWidth) break;  // a single word wider than the line
      }
      lines_.push_back({std::string(rest.substr(0, end)), fitted});
      rest.remove_prefix(end);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
  }

  RawTextProps props_;
  TextDirection direction_ = TextDirection::LeftToRight;
  std::vector<Line> lines_;
  std::optional<float> linesFor_;
};

}  // namespace

RawText::RawText(RawTextProps props) : RenderObjectView(props.key), props_(std::move(props)) {}

// Creation reuses updateRenderBox, so a new box gets its state by the same path as an update.
std::unique_ptr<RenderBox> RawText::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderText>();
  updateRenderBox(context, *box);
  return box;
}

void RawText::updateRenderBox(BuildContext& context, RenderBox& box) const {
  // An explicit direction in the props overrides the inherited one.
  TextDirection direction = props_.direction ? *props_.direction : Directionality::of(context);
  static_cast<RenderText&>(box).set(props_, direction);
}

// ---- CustomPaint

namespace {

class RenderCustomPaint final : public RenderBox {
 public:
  Painter painter_;
  Painter foregroundPainter_;
  Size preferred_;

 protected:
  void performLayout() override {
    // With a child, the default box layout applies. Without one, the box takes the preferred size.
    if (onlyChild()) {
      RenderBox::performLayout();
    } else {
      setSize(preferred_);
    }
  }
  void paint(Canvas& canvas, Offset origin) override {
    Rect rect = Rect::fromOriginSize(origin, size());
    // The painter draws under the children and the foreground painter draws over them, both over
    // the same rect.
    if (painter_) painter_(canvas, rect);
    paintChildren(canvas, origin);
    if (foregroundPainter_) foregroundPainter_(canvas, rect);
  }
};

}  // namespace

CustomPaint::CustomPaint(CustomPaintProps props)
    : SingleChildRenderObjectView(std::move(props.child), std::move(props.key)),
      painter_(std::move(props.painter)),
      foregroundPainter_(std::move(props.foregroundPainter)),
      size_(props.size) {}

std::unique_ptr<RenderBox> CustomPaint::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderCustomPaint>();
  updateRenderBox(context, *box);
  return box;
}

void CustomPaint::updateRenderBox(BuildContext&, RenderBox& box) const {
  auto& b = static_cast<RenderCustomPaint&>(box);
  b.painter_ = painter_;
  b.foregroundPainter_ = foregroundPainter_;
  // Only a size change causes a relayout.
  if (b.preferred_ != size_) {
    b.preferred_ = size_;
    b.markNeedsLayout();
  }
  // Painters cannot be compared: a new description always repaints.
  b.markNeedsPaint();
}

// ---- ClipRoundedRect

namespace {

class RenderClipRoundedRect final : public RenderBox {
 public:
  CornerRadii radii_;

 protected:
  void paint(Canvas& canvas, Offset origin) override {
    // The push and pop enclose the children, so the clip affects only them.
    canvas.pushClip(Rect::fromOriginSize(origin, size()), radii_);
    paintChildren(canvas, origin);
    canvas.popClip();
  }
};

}  // namespace

ClipRoundedRect::ClipRoundedRect(ClipRoundedRectProps props)
    : SingleChildRenderObjectView(std::move(props.child), std::move(props.key)),
      radii_(props.radii) {}

std::unique_ptr<RenderBox> ClipRoundedRect::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderClipRoundedRect>();
  updateRenderBox(context, *box);
  return box;
}

void ClipRoundedRect::updateRenderBox(BuildContext&, RenderBox& box) const {
  auto& b = static_cast<RenderClipRoundedRect&>(box);
  // Equal radii cause no repaint.
  if (b.radii_ == radii_) return;
  b.radii_ = radii_;
  b.markNeedsPaint();
}

// ---- Semantics

namespace {

class RenderSemantics final : public RenderBox {
 public:
  SemanticRole role_ = SemanticRole::Other;
  std::string label_;
  bool enabled_ = true;
  bool focused_ = false;

 protected:
  void paint(Canvas& canvas, Offset origin) override {
    // The container's entry is added before its children's entries.
    canvas.addSemantics(SemanticEntry{.role = role_,
                                      .label = label_,
                                      .rect = Rect::fromOriginSize(origin, size()),
                                      .enabled = enabled_,
                                      .focused = focused_});
    paintChildren(canvas, origin);
  }
};

}  // namespace

Semantics::Semantics(SemanticsProps props)
    : SingleChildRenderObjectView(std::move(props.child), std::move(props.key)),
      role_(props.role),
      label_(std::move(props.label)),
      enabled_(props.enabled),
      focused_(props.focused) {}

std::unique_ptr<RenderBox> Semantics::createRenderBox(BuildContext& context) const {
  auto box = std::make_unique<RenderSemantics>();
  updateRenderBox(context, *box);
  return box;
}

void Semantics::updateRenderBox(BuildContext&, RenderBox& box) const {
  auto& b = static_cast<RenderSemantics&>(box);
  b.role_ = role_;
  b.label_ = label_;
  b.enabled_ = enabled_;
  b.focused_ = focused_;
  // The fields are not compared, so every update repaints.
  b.markNeedsPaint();
}

}  // namespace tovela::ui
