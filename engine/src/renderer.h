// Renderer: the off-screen bitmap that display lists are painted into, and its presentation.
// The bitmap keeps the last frame, so a frame repaints only the areas its damage names, each
// by an AreaPainter (area_painter.h). UI thread.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "damage_region.h"
#include "display_list.h"

namespace Gdiplus {
class Bitmap;
}

namespace tovela::engine {

class TextSystem;
class ImageStore;

class Renderer {
 public:
  Renderer(TextSystem& text, ImageStore& images);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Repaints the areas of `damage` with `list`, in a bitmap of `width` x `height` physical
  // pixels; coordinates of the list are multiplied by `scale`. A new bitmap (the first, or
  // another size) is painted whole, which `damage` then says.
  void paint(const DisplayList& list, DamageRegion& damage, int width, int height, float scale);

  // Copies `area` of the last painted frame to `dc` (the view's client area).
  void present(HDC dc, const RECT& area) const;

  bool hasFrame() const { return bitmap_ != nullptr; }

 private:
  // True when it made a new bitmap.
  bool ensureBuffer(int width, int height);
  void paintArea(const DisplayList& list, const PixelRect& area, float scale);

  TextSystem& text_;
  ImageStore& images_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previousBitmap_ = nullptr;
  void* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<Gdiplus::Bitmap> target_;
};

}  // namespace tovela::engine
