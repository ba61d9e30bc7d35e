// The display list: what one frame draws, as plain values.
//
// A frame's paint pass records commands in back-to-front order; the engine's renderer (or a
// test) only walks the list. Coordinates are logical pixels in window space (origin at the
// top-left of the window's client area); the renderer multiplies by `devicePixelRatio`.
// Clip pushes and pops are balanced within one list. Commands that fall entirely outside the
// clip in force were dropped while recording, so the list holds only what can be seen.
//
// Beside the drawing commands the list carries semantic entries: the visible texts and
// controls with their rectangles, for the engine's end-to-end test output and for tests, and
// the damage: where it may differ from the list presented before it, so that the renderer may
// repaint only there. The commands and the semantics always describe the whole window.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tovela/ui/geometry.h"
#include "tovela/ui/text_direction.h"

namespace tovela::ui {

enum class FontWeight : uint16_t {
  Thin = 100,
  ExtraLight = 200,
  Light = 300,
  Normal = 400,
  Medium = 500,
  SemiBold = 600,
  Bold = 700,
  ExtraBold = 800,
  Black = 900,
};

struct CornerRadii {
  float topLeft = 0;
  float topRight = 0;
  float bottomRight = 0;
  float bottomLeft = 0;

  static constexpr CornerRadii all(float r) { return {r, r, r, r}; }
  constexpr bool isZero() const {
    return topLeft == 0 && topRight == 0 && bottomRight == 0 && bottomLeft == 0;
  }
  friend constexpr bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

struct GradientStop {
  float position = 0;  // 0 at `start`, 1 at `end`
  Color color{};
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A linear gradient between two points in window space; colours beyond the ends are clamped.
struct LinearGradient {
  Offset start{};
  Offset end{};
  std::vector<GradientStop> stops{};
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

enum class ImageFit {
  Contain,    // whole image inside the rectangle, proportions kept, centred
  Cover,      // fills the rectangle, proportions kept, overflow clipped
  Fill,       // stretched to the rectangle
  ScaleDown,  // like Contain, but never enlarged
};

struct FillRect {
  Rect rect{};
  Color color{};
};

struct StrokeRect {
  Rect rect{};
  Color color{};
  float strokeWidth = 1;  // centred on the rectangle's edge
};

struct FillRoundedRect {
  Rect rect{};
  CornerRadii radii{};
  Color color{};
};

struct StrokeRoundedRect {
  Rect rect{};
  CornerRadii radii{};
  Color color{};
  float strokeWidth = 1;
};

// A (rounded) rectangle filled with a linear gradient; zero radii give a plain rectangle.
struct FillGradient {
  Rect rect{};
  CornerRadii radii{};
  LinearGradient gradient{};
};

// A soft shadow cast by the (rounded) rectangle `rect`: the shape moved by `offset`, grown by
// `spread`, and blurred by a Gaussian with standard deviation blurRadius / 2.
struct DrawShadow {
  Rect rect{};
  CornerRadii radii{};
  Color color{};
  Offset offset{};
  float blurRadius = 0;
  float spread = 0;
};

// Everything up to the matching PopClip is clipped to the (rounded) rectangle, intersected
// with the clip already in force.
struct PushClip {
  Rect rect{};
  CornerRadii radii{};
};

struct PopClip {};

// An image asset (a path inside the asset folder, e.g. "assets/images/logo.png") fitted into
// `rect`.
struct DrawImage {
  std::string asset{};
  Rect rect{};
  ImageFit fit = ImageFit::Contain;
};

// One line of text in one style. `origin` is the top-left corner of the line box, whose size
// is (width, height) as the text measurement service reported it; the baseline lies `ascent`
// below the top. For right-to-left runs the text still fills the same box.
struct DrawText {
  std::string text{};  // UTF-8
  std::string fontFamily{};
  float fontSize = 14;
  FontWeight weight = FontWeight::Normal;
  Color color{};
  TextDirection direction = TextDirection::LeftToRight;
  Offset origin{};
  float width = 0;
  float height = 0;
  float ascent = 0;
};

// A circular arc, for spinners. Angles are radians, 0 at three o'clock, growing clockwise.
struct StrokeArc {
  Offset center{};
  float radius = 0;
  float startAngle = 0;
  float sweepAngle = 0;
  Color color{};
  float strokeWidth = 1;
};

using DisplayCommand =
    std::variant<FillRect, StrokeRect, FillRoundedRect, StrokeRoundedRect, FillGradient, DrawShadow,
                 PushClip, PopClip, DrawImage, DrawText, StrokeArc>;

enum class SemanticRole { Button, TextField, Text, Other };

struct SemanticEntry {
  SemanticRole role = SemanticRole::Other;
  std::string label{};  // UTF-8: the text, the button's label, the field's label or content
  Rect rect{};          // window space, logical pixels, clipped to what is visible
  bool enabled = true;
  bool focused = false;
};

// The window-space area (logical pixels) that a frame may paint otherwise than the frame
// before it: every such pixel lies inside one of `rects`, or anywhere when `all` is set (the
// first frame, a new window size, pixel ratio or theme). The rectangles may overlap.
struct Damage {
  bool all = true;
  std::vector<Rect> rects{};

  // Adds `rect` unless it is empty or inside a rectangle already held; drops the rectangles
  // inside it. Beyond kMaxRects rectangles they are replaced by their bounds.
  void add(const Rect& rect);
  bool isEmpty() const { return !all && rects.empty(); }

  static constexpr size_t kMaxRects = 32;
};

// The window-space area a command may change, before the clip: its shape, a stroke's outer
// half, a shadow's blur (to four standard deviations) and, for text, the line box with room
// at its sides for glyphs that reach beyond their advances.
Rect inkBounds(const DisplayCommand& command);

struct DisplayList {
  Size size{};  // logical size of the window's client area
  float devicePixelRatio = 1;
  Color background = Color::fromRgb(0xFFFFFF);
  std::vector<DisplayCommand> commands{};
  std::vector<SemanticEntry> semantics{};
  Damage damage{};
};

}  // namespace tovela::ui
