// Renderer: paints a display list into an off-screen bitmap (anti-aliased shapes and
// images with GDI+, shaped text with Uniscribe) and keeps the result for presenting.
// It also records what ended up visible (texts and controls with their rectangles in
// physical pixels) for the test switch: the list's semantic entries when it has any,
// else the texts and images it drew. UI thread.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "display_list.h"

namespace Gdiplus {
class Bitmap;
}

namespace tovela::engine {

class TextSystem;
class ImageStore;

struct VisibleEntry {
  int role = TOVELA_ROLE_TEXT;
  std::string label;
  RECT rect{};
  bool enabled = true;
  bool focused = false;
  bool fromDrawing = false;  // seen in a text or image command, not a semantic entry
};

// The font of a text command in physical pixels.
struct FontKey;
FontKey physicalFont(const TovelaFont& font, float scale);

class Renderer {
 public:
  Renderer(TextSystem& text, ImageStore& images);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Paints `list` into a bitmap of `width` x `height` physical pixels; coordinates of
  // the list are multiplied by `scale`.
  void paint(const DisplayList& list, int width, int height, float scale);

  // Copies the last painted frame to `dc` (the view's client area).
  void present(HDC dc, int width, int height) const;

  const std::vector<VisibleEntry>& visibleEntries() const { return visible_; }
  bool hasFrame() const { return bitmap_ != nullptr; }

 private:
  void ensureBuffer(int width, int height);

  TextSystem& text_;
  ImageStore& images_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previousBitmap_ = nullptr;
  void* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<Gdiplus::Bitmap> target_;
  std::vector<VisibleEntry> visible_;
};

}  // namespace tovela::engine
