/*
 * Keeps the last frame in a top-down DIB section that is selected into a memory DC, with a GDI+
 * bitmap that wraps the same pixels. paint first makes sure the section has the requested size; a
 * new section marks all of the damage. It then repaints each damaged area by replaying the display
 * list through an AreaPainter. present copies pixels from that DC to the view.
 */
#include "renderer.h"

#include "gdiplus_include.h"

#include <algorithm>

#include "area_painter.h"
#include "dib_section.h"
#include "pixel_geometry.h"

namespace tovela::engine {

Renderer::Renderer(TextSystem& text, ImageStore& images) : text_(text), images_(images) {}

// The GDI+ bitmap points into the section's pixels, so it goes first. The original bitmap is
// selected back before the DC is deleted, because a bitmap still selected into a DC cannot be
// deleted.
Renderer::~Renderer() {
  target_.reset();
  if (dc_) {
    SelectObject(dc_, previousBitmap_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
}

bool Renderer::ensureBuffer(int width, int height) {
  // Keeping the same section keeps its pixels, and the damaged areas are then painted over the
  // last frame.
  if (bitmap_ && width == width_ && height == height_) return false;
  // target_ wraps the old section's pixels, so it must be released before DeleteObject frees them.
  target_.reset();
  if (!dc_) dc_ = CreateCompatibleDC(nullptr);
  if (bitmap_) {
    SelectObject(dc_, previousBitmap_);
    DeleteObject(bitmap_);
  }
  bitmap_ = createTopDownDibSection(dc_, width, height, &bits_);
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
  // A zero or negative size still gets a 1x1 bitmap, so bits_ and dc_ always exist after paint.
  width = std::max(1, width);
  height = std::max(1, height);
  if (ensureBuffer(width, height)) damage.addAll();  // a new bitmap holds nothing yet
  for (const PixelRect& area : damage.rects(width, height)) paintArea(list, area, scale);
}

void Renderer::paintArea(const DisplayList& list, const PixelRect& area, float scale) {
  // Each damaged area gets a fresh painter for that area, and every command of the list is offered
  // to it in list order, so later commands paint over earlier ones.
  const PaintTarget target{static_cast<uint32_t*>(bits_), width_, height_, dc_, target_.get()};
  AreaPainter painter(target, text_, images_, list.background(), scale, area);
  for (const TovelaDrawCommand& command : list.commands()) painter.paint(command);
}

void Renderer::present(HDC dc, const RECT& area) const {
  if (!dc_) return;
  // Clipping to the bitmap means that an area larger than the last frame copies only what exists;
  // for example, {0,0,800,600} against a 640x480 bitmap copies 640x480.
  const RECT inside = intersection(area, RECT{0, 0, width_, height_});
  if (inside.right <= inside.left || inside.bottom <= inside.top) return;
  BitBlt(dc, inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top, dc_,
         inside.left, inside.top, SRCCOPY);
}

}  // namespace tovela::engine
