// AreaPainter: paints one area of a frame into the renderer's bitmap, command by command in
// the list's order. The area starts as the background; shapes go to the pixel canvas, images
// to GDI+ and text to GDI, all under one clip stack with the area at its bottom. That stack is
// the canvas's, which GDI+ and GDI read. One painter per area of a frame. UI thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "damage_region.h"
#include "pixel_canvas.h"
#include "tovela_app_interface.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus

namespace tovela::engine {

class TextSystem;
class ImageStore;

// The bitmap the painter draws into, seen by each of its three means.
struct PaintTarget {
  uint32_t* pixels;
  int width;
  int height;
  HDC dc;                  // with the bitmap selected, for GDI
  Gdiplus::Bitmap* image;  // over the same pixels, for GDI+
};

class AreaPainter {
 public:
  AreaPainter(const PaintTarget& target, TextSystem& text, ImageStore& images,
              TovelaColor background, float scale, const PixelRect& area);
  // Hands what GDI+ still holds to the pixels.
  ~AreaPainter();
  AreaPainter(const AreaPainter&) = delete;
  AreaPainter& operator=(const AreaPainter&) = delete;

  void paint(const TovelaDrawCommand& command);

 private:
  void fill(const TovelaDrawCommand& c);
  void border(const TovelaDrawCommand& c);
  void gradient(const TovelaDrawCommand& c);
  void shadow(const TovelaDrawCommand& c);
  void arc(const TovelaDrawCommand& c);
  void image(const TovelaDrawCommand& c);
  void text(const TovelaDrawCommand& c);
  void pushClip(const TovelaDrawCommand& c);

  CanvasRect box(const TovelaRect& r) const;
  CornerRadii4 corners(const float radii[4], float grow = 0) const;
  // The clip's pixel bounds, for culling and for GDI.
  RECT clipRect() const;
  // GDI+, made on first use and clipped to the clip stack.
  Gdiplus::Graphics& clippedGraphics();

  const PaintTarget& target_;
  TextSystem& text_;
  ImageStore& images_;
  const TovelaColor background_;
  const float scale_;
  PixelCanvas canvas_;
  std::unique_ptr<Gdiplus::Graphics> graphics_;
};

}  // namespace tovela::engine
