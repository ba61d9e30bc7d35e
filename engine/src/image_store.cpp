/*
 * Decodes asset images through GDI+ and hands out ids. decode first looks the UTF-8 path up in
 * idsByPath_. On a miss it checks the path, loads the file and appends the bitmap, whose id is its
 * 1-based position in bitmaps_, so 0 stays free to mean failure. Bitmaps are only appended, so an
 * id stays valid for the store's lifetime, and bitmap maps it back by index.
 */
#include "image_store.h"

#include "gdiplus_include.h"

#include "diagnostics.h"
#include "utf.h"

namespace tovela::engine {

ImageStore::ImageStore(std::wstring assetFolder) : assetFolder_(std::move(assetFolder)) {}

ImageStore::~ImageStore() = default;

uint32_t ImageStore::decode(const std::string& assetPath, int32_t* width, int32_t* height) {
  auto known = idsByPath_.find(assetPath);
  uint32_t id = known == idsByPath_.end() ? 0 : known->second;
  if (!id) {
    std::optional<std::wstring> relative = utf8ToWide(assetPath);
    // Rooted paths, paths with a colon and paths containing ".." are refused before any file is
    // opened. Failures are not cached, so they are retried on each call.
    if (!relative || relative->empty() || relative->find(L"..") != std::wstring::npos ||
        (*relative)[0] == L'/' || (*relative)[0] == L'\\' ||
        relative->find(L':') != std::wstring::npos) {
      logLine("refused image path \"" + assetPath + "\"");
      return 0;
    }
    for (wchar_t& c : *relative) {
      if (c == L'/') c = L'\\';
    }
    const std::wstring file = assetFolder_ + L"\\" + *relative;
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(file.c_str());
    if (bitmap->GetLastStatus() != Gdiplus::Ok || bitmap->GetWidth() == 0) {
      logLine("cannot decode the image " + wideToUtf8(file));
      return 0;
    }
    bitmaps_.push_back(std::move(bitmap));
    id = static_cast<uint32_t>(bitmaps_.size());
    idsByPath_.emplace(assetPath, id);
  }
  Gdiplus::Bitmap* decoded = bitmaps_[id - 1].get();
  if (width) *width = static_cast<int32_t>(decoded->GetWidth());
  if (height) *height = static_cast<int32_t>(decoded->GetHeight());
  return id;
}

Gdiplus::Bitmap* ImageStore::bitmap(uint32_t id) const {
  if (id == 0 || id > bitmaps_.size()) return nullptr;
  return bitmaps_[id - 1].get();
}

}  // namespace tovela::engine
