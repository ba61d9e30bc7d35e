// TextSystem: fonts, complex-script shaping (Uniscribe) and drawing of text runs.
//
// A run is one line of text in one font with a base direction. It is itemized by
// script and bidirectional level, shaped and placed once, and cached by its font, size,
// direction and text, so measuring and drawing the same run again costs a lookup.
// Sizes here are physical pixels; the engine converts from logical ones.
// The app's fonts are loaded privately from a folder (visible to this process only).
// UI thread.
#pragma once

#include <usp10.h>
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovela::engine {

struct FontKey {
  std::wstring family;
  int pixelSize = 0;
  int weight = 400;
  bool italic = false;
  bool operator==(const FontKey&) const = default;
};

struct ShapedItem {
  SCRIPT_ANALYSIS analysis{};
  int textStart = 0;  // in UTF-16 code units of the run
  int textLength = 0;
  std::vector<WORD> glyphs;
  std::vector<WORD> clusters;
  std::vector<SCRIPT_VISATTR> visualAttributes;
  std::vector<int> advances;
  std::vector<GOFFSET> offsets;
  int width = 0;
};

struct FontFace;

struct ShapedRun {
  FontFace* face = nullptr;
  std::wstring text;
  std::vector<ShapedItem> items;  // logical order
  std::vector<int> visualOrder;   // item indexes, left to right
  int width = 0;
  int ascent = 0;
  int descent = 0;
  int height = 0;
};

class TextSystem {
 public:
  TextSystem();
  ~TextSystem();
  TextSystem(const TextSystem&) = delete;
  TextSystem& operator=(const TextSystem&) = delete;

  // Loads every .ttf and .otf file of `folder` privately; returns how many loaded.
  int loadFonts(const std::wstring& folder);
  // Forgets every font handle and shaped run (after a system font change).
  void reset();

  // The shaped run; null when `utf8` is not valid UTF-8.
  const ShapedRun* shape(const FontKey& font, std::string_view utf8, bool rightToLeft);

  // Caret offsets from the run's left edge, for each UTF-16 position 0..n.
  std::vector<int> caretPositions(const ShapedRun& run);

  // Draws `run` with its left edge at x and the top of its line box at y.
  void draw(HDC dc, const ShapedRun& run, int x, int y, COLORREF color);

  size_t cachedRunCount() const { return runs_.size(); }

 private:
  FontFace* faceFor(const FontKey& key);
  bool shapeInto(ShapedRun& run, bool rightToLeft);

  HDC measureDc_;
  std::vector<std::wstring> loadedFontFiles_;
  std::vector<std::unique_ptr<FontFace>> faces_;
  std::unordered_map<std::string, std::unique_ptr<ShapedRun>> runs_;
};

}  // namespace tovela::engine
