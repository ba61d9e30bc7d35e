// ImageStore: images of the asset folder, decoded once (GDI+) and kept by id for the
// engine's lifetime. UI thread; GDI+ must be running while the store exists.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {
class Bitmap;
}

namespace tovela::engine {

class ImageStore {
 public:
  explicit ImageStore(std::wstring assetFolder);
  ~ImageStore();

  // The id of the decoded image (nonzero) and its size, or 0 when it cannot be read.
  // Paths are relative to the asset folder; ".." segments are refused.
  uint32_t decode(const std::string& assetPath, int32_t* width, int32_t* height);
  Gdiplus::Bitmap* bitmap(uint32_t id) const;

 private:
  std::wstring assetFolder_;
  std::map<std::string, uint32_t> idsByPath_;
  std::vector<std::unique_ptr<Gdiplus::Bitmap>> bitmaps_;  // id - 1
};

}  // namespace tovela::engine
