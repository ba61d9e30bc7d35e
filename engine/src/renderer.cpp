#include "renderer.h"

#include "gdiplus_include.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "image_store.h"
#include "pixel_canvas.h"
#include "pixel_geometry.h"
#include "text_layout.h"
#include "text_system.h"

namespace tovela::engine {
namespace {

using Gdiplus::GraphicsPath;
using Gdiplus::RectF;

RectF scaled(const TovelaRect& r, float scale) {
  return RectF(r.x * scale, r.y * scale, r.width * scale, r.height * scale);
}

RECT grown(RECT r, LONG by) {
  return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

struct Radii {
  float r[4];  // top left, top right, bottom right, bottom left
  bool isZero() const { return r[0] <= 0.5f && r[1] <= 0.5f && r[2] <= 0.5f && r[3] <= 0.5f; }
};

Radii scaledRadii(const float radii[4], float scale, float grow = 0) {
  Radii result;
  for (int i = 0; i < 4; ++i)
    result.r[i] = radii[i] > 0 ? std::max(0.0f, radii[i] * scale + grow) : 0;
  return result;
}

void addRoundedRect(GraphicsPath& path, const RectF& r, Radii radii) {
  if (radii.isZero()) {
    path.AddRectangle(r);
    return;
  }
  const float limit = std::min(r.Width, r.Height) / 2;
  for (float& corner : radii.r) corner = std::min(corner, limit);
  auto arc = [&](float x, float y, float radius, float start) {
    if (radius <= 0.5f) {
      path.AddLine(x, y, x, y);
      return;
    }
    path.AddArc(x, y, radius * 2, radius * 2, start, 90);
  };
  const auto& c = radii.r;
  arc(r.X, r.Y, c[0], 180);
  arc(c[1] > 0.5f ? r.X + r.Width - 2 * c[1] : r.X + r.Width, r.Y, c[1], 270);
  arc(c[2] > 0.5f ? r.X + r.Width - 2 * c[2] : r.X + r.Width,
      c[2] > 0.5f ? r.Y + r.Height - 2 * c[2] : r.Y + r.Height, c[2], 0);
  arc(r.X, c[3] > 0.5f ? r.Y + r.Height - 2 * c[3] : r.Y + r.Height, c[3], 90);
  path.CloseFigure();
}

// GDI draws text opaquely: fold the text colour's alpha into the background colour.
COLORREF blendedTextColor(TovelaColor color, TovelaColor background) {
  const unsigned alpha = color >> 24;
  auto mix = [alpha](unsigned fg, unsigned bg) { return (fg * alpha + bg * (255 - alpha)) / 255; };
  const unsigned r = mix((color >> 16) & 0xFF, (background >> 16) & 0xFF);
  const unsigned g = mix((color >> 8) & 0xFF, (background >> 8) & 0xFF);
  const unsigned b = mix(color & 0xFF, background & 0xFF);
  return RGB(r, g, b);
}

}  // namespace

Renderer::Renderer(TextSystem& text, ImageStore& images) : text_(text), images_(images) {}

Renderer::~Renderer() {
  target_.reset();
  if (dc_) {
    SelectObject(dc_, previousBitmap_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
}

bool Renderer::ensureBuffer(int width, int height) {
  if (bitmap_ && width == width_ && height == height_) return false;
  target_.reset();
  if (!dc_) dc_ = CreateCompatibleDC(nullptr);
  if (bitmap_) {
    SelectObject(dc_, previousBitmap_);
    DeleteObject(bitmap_);
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
  previousBitmap_ = SelectObject(dc_, bitmap_);
  width_ = width;
  height_ = height;
  // GDI+ draws straight into the section's pixels; GDI text goes through dc_.
  target_ = std::make_unique<Gdiplus::Bitmap>(width, height, width * 4, PixelFormat32bppRGB,
                                              static_cast<BYTE*>(bits_));
  return true;
}

void Renderer::paint(const DisplayList& list, DamageRegion& damage, int width, int height,
                     float scale) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (ensureBuffer(width, height)) damage.addAll();  // a new bitmap holds nothing yet
  for (const PixelRect& area : damage.rects(width, height)) paintArea(list, area, scale);
}

void Renderer::paintArea(const DisplayList& list, const PixelRect& area, float scale) {
  // Shapes go straight into the pixels; GDI+ draws images, GDI the text. Everything is
  // clipped to the area, which starts as the background.
  PixelCanvas canvas(static_cast<uint32_t*>(bits_), width_, height_);
  const RectF areaShape(static_cast<float>(area.left), static_cast<float>(area.top),
                        static_cast<float>(area.right - area.left),
                        static_cast<float>(area.bottom - area.top));
  canvas.pushClip({areaShape.X, areaShape.Y, areaShape.Width, areaShape.Height}, {});
  canvas.clear(list.background());
  std::optional<Gdiplus::Graphics> graphics;
  auto gdiplus = [&]() -> Gdiplus::Graphics& {
    if (!graphics) {
      graphics.emplace(target_.get());
      graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
      graphics->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
      graphics->SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    }
    return *graphics;
  };

  struct Clip {
    RECT rect;
    RectF shape;
    Radii radii;
  };
  std::vector<Clip> clips;
  RECT clip{area.left, area.top, area.right, area.bottom};
  // Applies the area and the clip stack to GDI+ before it draws.
  auto clipGdiplus = [&](Gdiplus::Graphics& g) {
    g.SetClip(areaShape, Gdiplus::CombineModeReplace);
    for (const Clip& c : clips) {
      if (c.radii.isZero()) {
        g.SetClip(c.shape, Gdiplus::CombineModeIntersect);
      } else {
        GraphicsPath path;
        addRoundedRect(path, c.shape, c.radii);
        g.SetClip(&path, Gdiplus::CombineModeIntersect);
      }
    }
  };

  for (const TovelaDrawCommand& c : list.commands()) {
    const RectF r = scaled(c.rect, scale);
    const Radii radii = scaledRadii(c.radii, scale);
    const CanvasRect box{r.X, r.Y, r.Width, r.Height};
    CornerRadii4 corners;
    std::copy(std::begin(radii.r), std::end(radii.r), corners.r);
    switch (c.op) {
      case TOVELA_DRAW_RECT:
        canvas.fill(box, corners, c.color);
        break;
      case TOVELA_DRAW_BORDER:
        canvas.stroke(box, corners, std::max(0.5f, c.width * scale), c.color);
        break;
      case TOVELA_DRAW_GRADIENT: {
        if (!c.stops || c.stop_count == 0) break;
        std::vector<CanvasStop> stops;
        for (size_t i = 0; i < c.stop_count; ++i) {
          stops.push_back({std::clamp(c.stops[i].position, 0.0f, 1.0f), c.stops[i].color});
        }
        canvas.fillGradient(box, corners, c.x0 * scale, c.y0 * scale, c.x1 * scale, c.y1 * scale,
                            stops);
        break;
      }
      case TOVELA_DRAW_SHADOW: {
        const float grow = c.spread * scale;
        const CanvasRect cast{r.X + c.x0 * scale - grow, r.Y + c.y0 * scale - grow,
                              r.Width + 2 * grow, r.Height + 2 * grow};
        const Radii grown = scaledRadii(c.radii, scale, grow);
        CornerRadii4 castCorners;
        std::copy(std::begin(grown.r), std::end(grown.r), castCorners.r);
        canvas.shadow(cast, castCorners, std::max(0.0f, c.width * scale), c.color);
        break;
      }
      case TOVELA_DRAW_ARC:
        canvas.strokeArc(r.X + r.Width / 2, r.Y + r.Height / 2, std::min(r.Width, r.Height) / 2,
                         c.start_angle, c.sweep_angle, std::max(0.5f, c.width * scale), c.color);
        break;
      case TOVELA_DRAW_IMAGE: {
        if (!intersects(grown(pixelBounds(c.rect, scale), 2), clip)) break;
        if (Gdiplus::Bitmap* image = images_.bitmap(c.image)) {
          Gdiplus::Graphics& g = gdiplus();
          clipGdiplus(g);
          g.DrawImage(image, r);
        }
        break;
      }
      case TOVELA_DRAW_TEXT: {
        if (!c.text || c.text_length == 0) break;
        // Glyphs may reach beyond the line box's sides; most runs of a long list lie outside
        // the clip even so: skip them before shaping.
        const LONG overhang =
            static_cast<LONG>(std::ceil(c.font.size * scale * kGlyphOverhangPerEm));
        RECT line = pixelBounds(c.rect, scale);
        line.left -= overhang;
        line.right += overhang;
        if (r.Width > 0 && r.Height > 0 && !intersects(line, clip)) break;
        const bool rtl = c.direction == TOVELA_TEXT_RTL;
        const ShapedRun* run =
            text_.shape(physicalFont(c.font, scale), std::string_view(c.text, c.text_length), rtl);
        if (!run) break;
        const POINT at = textOrigin(*run, c.rect, scale, rtl);
        const RECT reach{at.x - overhang, at.y, at.x + run->width + overhang, at.y + run->height};
        if (!intersects(reach, clip)) break;
        if (graphics) graphics->Flush(Gdiplus::FlushIntentionSync);
        HRGN region = CreateRectRgnIndirect(&clip);
        SelectClipRgn(dc_, region);
        DeleteObject(region);
        text_.draw(dc_, *run, at.x, at.y, blendedTextColor(c.color, list.background()));
        SelectClipRgn(dc_, nullptr);
        GdiFlush();
        break;
      }
      case TOVELA_DRAW_PUSH_CLIP: {
        clips.push_back({clip, r, radii});
        canvas.pushClip(box, corners);
        clip = intersection(clip, pixelBounds(c.rect, scale));
        break;
      }
      case TOVELA_DRAW_POP_CLIP: {
        if (clips.empty()) break;
        clip = clips.back().rect;
        clips.pop_back();
        canvas.popClip();
        break;
      }
      default:
        break;
    }
  }
  if (graphics) graphics->Flush(Gdiplus::FlushIntentionSync);
  GdiFlush();
}

void Renderer::present(HDC dc, const RECT& area) const {
  if (!dc_) return;
  const RECT inside = intersection(area, RECT{0, 0, width_, height_});
  if (inside.right <= inside.left || inside.bottom <= inside.top) return;
  BitBlt(dc, inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top, dc_,
         inside.left, inside.top, SRCCOPY);
}

}  // namespace tovela::engine
