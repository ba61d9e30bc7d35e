#pragma once

#include <windows.h>

namespace tovela::engine {

// A 32-bit top-down DIB section: GDI draws into it through a DC, and its pixels are
// plain memory that the pixel canvas, GDI+ and readers use directly.
inline HBITMAP createTopDownDibSection(HDC dc, int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

}  // namespace tovela::engine
