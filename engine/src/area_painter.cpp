/*
 * Paints one area of a frame by turning each draw command's logical coordinates into physical
 * pixels (times scale_) and handing it to one of three means. Shapes, borders, gradients, shadows,
 * arcs and clips go to the pixel canvas; images go to GDI+; text goes to GDI. The canvas's clip
 * stack is the only clip state: GDI+ rebuilds its clip from the whole stack before each image, and
 * text uses the stack's bounding rectangle as a GDI region. Before GDI writes text, pending GDI+
 * work is flushed so their writes to the shared pixels stay in command order; the destructor
 * flushes both.
 */
#include "area_painter.h"

#include "gdiplus_include.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image_store.h"
#include "pixel_geometry.h"
#include "text_layout.h"
#include "text_system.h"

namespace tovela::engine {
namespace {

using Gdiplus::GraphicsPath;
using Gdiplus::RectF;

RectF toRectF(const CanvasRect& r) {
  return RectF(r.x, r.y, r.width, r.height);
}

// Widens a rectangle on every side, e.g. {10,10,20,20} grown by 2 gives {8,8,22,22}.
RECT grown(RECT r, LONG by) {
  return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// A rounded rectangle as a GDI+ path; corners under half a pixel stay square.
void addRoundedRect(GraphicsPath& path, const CanvasRect& box, CornerRadii4 radii) {
  // Radii arrive by value, so the clamping below does not reach the caller; their order is
  // top-left, top-right, bottom-right, bottom-left.
  const RectF r = toRectF(box);
  auto& c = radii.r;
  if (std::all_of(std::begin(c), std::end(c), [](float radius) { return radius <= 0.5f; })) {
    path.AddRectangle(r);
    return;
  }
  // No corner may exceed half the shorter side: a 100 x 40 box with radius 30 gets 20.
  const float limit = std::min(r.Width, r.Height) / 2;
  for (float& corner : c) corner = std::min(corner, limit);
  // Each rounded corner is a 90° arc inside a 2r square at that corner; a square corner adds a
  // zero-length line at the corner point so the outline still passes through it.
  auto arc = [&](float x, float y, float radius, float start) {
    if (radius <= 0.5f) {
      path.AddLine(x, y, x, y);
      return;
    }
    path.AddArc(x, y, radius * 2, radius * 2, start, 90);
  };
  // The figure goes clockwise from the top-left, starting the arcs at 180°, 270°, 0° and 90°.
  arc(r.X, r.Y, c[0], 180);
  arc(c[1] > 0.5f ? r.X + r.Width - 2 * c[1] : r.X + r.Width, r.Y, c[1], 270);
  arc(c[2] > 0.5f ? r.X + r.Width - 2 * c[2] : r.X + r.Width,
      c[2] > 0.5f ? r.Y + r.Height - 2 * c[2] : r.Y + r.Height, c[2], 0);
  arc(r.X, c[3] > 0.5f ? r.Y + r.Height - 2 * c[3] : r.Y + r.Height, c[3], 90);
  path.CloseFigure();
}

// GDI draws text opaquely: fold the text colour's alpha into the background colour.
COLORREF blendedTextColor(TovelaColor color, TovelaColor background) {
  // The alpha is the top byte; each channel is mixed linearly and truncated, e.g. alpha 128 with
  // 255 over 0 gives 255 * 128 / 255 = 128. The background's own alpha is ignored.
  const unsigned alpha = color >> 24;
  auto mix = [alpha](unsigned fg, unsigned bg) { return (fg * alpha + bg * (255 - alpha)) / 255; };
  const unsigned r = mix((color >> 16) & 0xFF, (background >> 16) & 0xFF);
  const unsigned g = mix((color >> 8) & 0xFF, (background >> 8) & 0xFF);
  const unsigned b = mix(color & 0xFF, background & 0xFF);
  return RGB(r, g, b);
}

}  // namespace

AreaPainter::AreaPainter(const PaintTarget& target, TextSystem& text, ImageStore& images,
                         TovelaColor background, float scale, const PixelRect& area)
    : target_(target),
      text_(text),
      images_(images),
      background_(background),
      scale_(scale),
      canvas_(target.pixels, target.width, target.height) {
  // The area's integer pixel edges become a float box with square corners, and it forms the bottom
  // entry of the clip stack.
  canvas_.pushClip(
      {static_cast<float>(area.left), static_cast<float>(area.top),
       static_cast<float>(area.right - area.left), static_cast<float>(area.bottom - area.top)},
      {});
  canvas_.clear(background);
}

AreaPainter::~AreaPainter() {
  // GDI+ may hold drawing back; a synchronous flush and GdiFlush make the pixels final before
  // anyone uses the bitmap.
  if (graphics_) graphics_->Flush(Gdiplus::FlushIntentionSync);
  GdiFlush();
}

void AreaPainter::paint(const TovelaDrawCommand& c) {
  // Any op not listed here is ignored.
  switch (c.op) {
    case TOVELA_DRAW_RECT:
      return fill(c);
    case TOVELA_DRAW_BORDER:
      return border(c);
    case TOVELA_DRAW_GRADIENT:
      return gradient(c);
    case TOVELA_DRAW_SHADOW:
      return shadow(c);
    case TOVELA_DRAW_ARC:
      return arc(c);
    case TOVELA_DRAW_IMAGE:
      return image(c);
    case TOVELA_DRAW_TEXT:
      return text(c);
    case TOVELA_DRAW_PUSH_CLIP:
      return pushClip(c);
    case TOVELA_DRAW_POP_CLIP:
      return canvas_.popClip();
    default:
      return;  // semantics: nothing to draw
  }
}

CanvasRect AreaPainter::box(const TovelaRect& r) const {
  // E.g. scale 1.5 turns {10, 20, 100, 40} into {15, 30, 150, 60}.
  return {r.x * scale_, r.y * scale_, r.width * scale_, r.height * scale_};
}

CornerRadii4 AreaPainter::corners(const float radii[4], float grow) const {
  CornerRadii4 result;
  for (int i = 0; i < 4; ++i) {
    // A radius of zero or below stays zero even when grown; any other radius is scaled, grown and
    // floored at zero, e.g. 4 at scale 2 grown by -10 gives 0.
    result.r[i] = radii[i] > 0 ? std::max(0.0f, radii[i] * scale_ + grow) : 0;
  }
  return result;
}

RECT AreaPainter::clipRect() const {
  const PixelCanvas::Bounds b = canvas_.clipBounds();
  return RECT{b.left, b.top, b.right, b.bottom};
}

void AreaPainter::fill(const TovelaDrawCommand& c) {
  canvas_.fill(box(c.rect), corners(c.radii), c.color);
}

void AreaPainter::border(const TovelaDrawCommand& c) {
  // Strokes are at least half a pixel wide, however small the scaled width.
  canvas_.stroke(box(c.rect), corners(c.radii), std::max(0.5f, c.width * scale_), c.color);
}

void AreaPainter::gradient(const TovelaDrawCommand& c) {
  // A gradient without stops draws nothing; stop positions are clamped to [0, 1] and the endpoints
  // are scaled like the box.
  if (!c.stops || c.stop_count == 0) return;
  std::vector<CanvasStop> stops;
  stops.reserve(c.stop_count);
  for (size_t i = 0; i < c.stop_count; ++i) {
    stops.push_back({std::clamp(c.stops[i].position, 0.0f, 1.0f), c.stops[i].color});
  }
  canvas_.fillGradient(box(c.rect), corners(c.radii), c.x0 * scale_, c.y0 * scale_, c.x1 * scale_,
                       c.y1 * scale_, stops);
}

// The shape moved by (x0, y0) and grown by the spread casts the shadow.
void AreaPainter::shadow(const TovelaDrawCommand& c) {
  // E.g. rect {0,0,10,10} at scale 2 with offset (1,1) and spread 3: grow is 6, and the cast box
  // is {2-6, 2-6, 20+12, 20+12} = {-4,-4,32,32}. The blur width is floored at zero.
  const float grow = c.spread * scale_;
  const CanvasRect r = box(c.rect);
  const CanvasRect cast{r.x + c.x0 * scale_ - grow, r.y + c.y0 * scale_ - grow, r.width + 2 * grow,
                        r.height + 2 * grow};
  canvas_.shadow(cast, corners(c.radii, grow), std::max(0.0f, c.width * scale_), c.color);
}

// The circle inscribed in the rectangle. Never through GDI+: Wine's flattens an arc that
// runs a few hundredths of a degree past a quarter turn by recursing until the stack runs
// out, and a spinner's sweep passes there many times a second.
void AreaPainter::arc(const TovelaDrawCommand& c) {
  const CanvasRect r = box(c.rect);
  // The radius is half the shorter side of the scaled box; the angles pass through unscaled.
  canvas_.strokeArc(r.x + r.width / 2, r.y + r.height / 2, std::min(r.width, r.height) / 2,
                    c.start_angle, c.sweep_angle, std::max(0.5f, c.width * scale_), c.color);
}

void AreaPainter::image(const TovelaDrawCommand& c) {
  // GDI+ is costly to set up: leave it alone for an image outside the clip.
  if (!intersects(grown(pixelBounds(c.rect, scale_), 2), clipRect())) return;
  if (Gdiplus::Bitmap* image = images_.bitmap(c.image)) {
    clippedGraphics().DrawImage(image, toRectF(box(c.rect)));
  }
}

// Glyphs may reach beyond the line box's sides; most runs of a long list lie outside the clip
// even so, and are left out before they are shaped.
void AreaPainter::text(const TovelaDrawCommand& c) {
  if (!c.text || c.text_length == 0) return;
  const RECT clip = clipRect();
  // The horizontal overhang is ceil(font size * scale * kGlyphOverhangPerEm) pixels on each side.
  const LONG overhang = static_cast<LONG>(std::ceil(c.font.size * scale_ * kGlyphOverhangPerEm));
  RECT line = pixelBounds(c.rect, scale_);
  line.left -= overhang;
  line.right += overhang;
  // This first cull uses the line box only when it has a positive size; the shaped run's own
  // extent is checked again below.
  if (c.rect.width > 0 && c.rect.height > 0 && !intersects(line, clip)) return;
  const bool rtl = c.direction == TOVELA_TEXT_RTL;
  const ShapedRun* run =
      text_.shape(physicalFont(c.font, scale_), std::string_view(c.text, c.text_length), rtl);
  if (!run) return;
  const POINT at = textOrigin(*run, c.rect, scale_, rtl);
  const RECT reach{at.x - overhang, at.y, at.x + run->width + overhang, at.y + run->height};
  if (!intersects(reach, clip)) return;
  // Pending GDI+ image work must reach the pixels before GDI writes the text over them.
  if (graphics_) graphics_->Flush(Gdiplus::FlushIntentionSync);
  HRGN region = CreateRectRgnIndirect(&clip);
  // GDI gets only the bounding rectangle of the clip stack, not its rounded corners; SelectClipRgn
  // keeps a copy, so the region can be deleted at once.
  SelectClipRgn(target_.dc, region);
  DeleteObject(region);
  text_.draw(target_.dc, *run, at.x, at.y, blendedTextColor(c.color, background_));
  // Clears the DC's clip for later GDI use, and flushes so the text is in the pixels before the
  // canvas draws again.
  SelectClipRgn(target_.dc, nullptr);
  GdiFlush();
}

void AreaPainter::pushClip(const TovelaDrawCommand& c) {
  canvas_.pushClip(box(c.rect), corners(c.radii));
}

Gdiplus::Graphics& AreaPainter::clippedGraphics() {
  // Made only when the first image is painted, with antialiasing, half-pixel offsets and bicubic
  // scaling.
  if (!graphics_) {
    graphics_ = std::make_unique<Gdiplus::Graphics>(target_.image);
    graphics_->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics_->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    graphics_->SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  }
  // Rebuilt on every call as the intersection of every stack entry, because the stack may have
  // changed since the last image.
  graphics_->ResetClip();
  for (const PixelCanvas::Shape& clip : canvas_.clips()) {
    GraphicsPath path;
    addRoundedRect(path, clip.rect, clip.radii);
    graphics_->SetClip(&path, Gdiplus::CombineModeIntersect);
  }
  return *graphics_;
}

}  // namespace tovela::engine
