// Basic views: the text direction in force, plain text runs, custom painting, rounded clipping
// and semantic labels.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tovela/ui/display_list.h"
#include "tovela/ui/render_object_view.h"
#include "tovela/ui/text_measurer.h"
#include "tovela/ui/view.h"

namespace tovela::ui {

struct DirectionalityProps {
  TextDirection direction = TextDirection::LeftToRight;
  AnyView child{};
  std::optional<Key> key{};
};

// Sets the reading direction for everything below it.
class Directionality : public InheritedView {
 public:
  explicit Directionality(DirectionalityProps props);
  TextDirection direction() const { return direction_; }
  bool updateShouldNotify(const InheritedView& oldView) const override;

  // The direction in force at `context` (left to right when none is set); makes the context
  // a dependent.
  static TextDirection of(const BuildContext& context);

 private:
  TextDirection direction_{};
};

enum class TextAlign {
  Start,  // the start side of the text direction
  End,
  Center,
};

enum class TextWrap {
  Wrap,    // break between words to fit the width; a word longer than a line stays whole
  NoWrap,  // one line
};

struct RawTextProps {
  std::string text{};  // UTF-8; '\n' starts a new line
  TextStyle style{};
  TextAlign align = TextAlign::Start;
  TextWrap wrap = TextWrap::Wrap;
  int maxLines = 0;  // 0: no limit; further lines are dropped
  // The run's direction; unset: the direction in force.
  std::optional<TextDirection> direction{};
  std::optional<Key> key{};
};

// Text in one style. Its box is as wide as its longest line and as high as its lines; the
// alignment places shorter lines within that width (or within the minimum width the parent
// imposes). Adds a Text semantic entry.
class RawText : public RenderObjectView {
 public:
  explicit RawText(RawTextProps props);
  const std::string& text() const { return props_.text; }
  const RawTextProps& props() const { return props_; }
  const std::string* findableText() const override { return &props_.text; }
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  RawTextProps props_{};
};

// Paints with the box's rectangle in window space.
using Painter = std::function<void(Canvas&, const Rect&)>;

struct CustomPaintProps {
  Painter painter{};            // below the child
  Painter foregroundPainter{};  // above the child
  Size size{};                  // the preferred size without a child
  AnyView child{};
  std::optional<Key> key{};
};

class CustomPaint : public SingleChildRenderObjectView {
 public:
  explicit CustomPaint(CustomPaintProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  Painter painter_{};
  Painter foregroundPainter_{};
  Size size_{};
};

struct ClipRoundedRectProps {
  CornerRadii radii{};
  AnyView child{};
  std::optional<Key> key{};
};

// Clips its child's painting to its rounded box (pointer hits stop at the box's rectangle).
class ClipRoundedRect : public SingleChildRenderObjectView {
 public:
  explicit ClipRoundedRect(ClipRoundedRectProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  CornerRadii radii_{};
};

struct SemanticsProps {
  SemanticRole role = SemanticRole::Other;
  std::string label{};
  bool enabled = true;
  bool focused = false;
  AnyView child{};
  std::optional<Key> key{};
};

// Adds a semantic entry for its box (controls use it to describe themselves).
class Semantics : public SingleChildRenderObjectView {
 public:
  explicit Semantics(SemanticsProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  SemanticRole role_{};
  std::string label_{};
  bool enabled_{};
  bool focused_{};
};

}  // namespace tovela::ui
