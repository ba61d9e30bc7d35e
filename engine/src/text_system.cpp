/*
 * Turns font keys into GDI fonts and turns UTF-8 text into shaped Uniscribe runs, then measures
 * caret positions and draws those runs. shape looks a run up by cacheKey. On a miss it finds or
 * creates the FontFace through faceFor, then shapeInto itemizes, shapes and places each item and
 * computes the visual order of the items. Runs hold raw FontFace pointers, so runs are always
 * cleared before faces.
 */
#include "text_system.h"

#include <algorithm>

#include "diagnostics.h"
#include "utf.h"

namespace tovela::engine {

// Owns the GDI font and the Uniscribe cache of one key; both are freed when the face is destroyed.
struct FontFace {
  FontKey key;
  HFONT font = nullptr;
  SCRIPT_CACHE cache = nullptr;
  TEXTMETRICW metrics{};
  ~FontFace() {
    if (cache) ScriptFreeCache(&cache);
    if (font) DeleteObject(font);
  }
};

namespace {

// When full, the whole cache is dropped instead of one run, so a pointer returned by shape stays
// valid only until the next clear, whether by this cap or by reset.
constexpr size_t kMaxCachedRuns = 8000;

// Built from the family's raw UTF-16 bytes, a 0x1f separator, a part such as "18,700ir" (18 px,
// weight 700, italic, right-to-left), another separator and then the text.
std::string cacheKey(const FontKey& font, std::string_view utf8, bool rightToLeft) {
  std::string key(reinterpret_cast<const char*>(font.family.data()),
                  font.family.size() * sizeof(wchar_t));
  key += '\x1f';
  key += std::to_string(font.pixelSize) + ',' + std::to_string(font.weight) +
         (font.italic ? "i" : "") + (rightToLeft ? "r" : "l");
  key += '\x1f';
  key.append(utf8);
  return key;
}

}  // namespace

TextSystem::TextSystem() : measureDc_(CreateCompatibleDC(nullptr)) {}

// Runs point at faces, so runs go first. The private fonts are removed last, after every HFONT
// that might use them is deleted.
TextSystem::~TextSystem() {
  runs_.clear();
  faces_.clear();
  DeleteDC(measureDc_);
  for (const std::wstring& file : loadedFontFiles_) {
    RemoveFontResourceExW(file.c_str(), FR_PRIVATE, nullptr);
  }
}

int TextSystem::loadFonts(const std::wstring& folder) {
  int loaded = 0;
  // Each pattern is searched on its own; a pattern with no match is skipped.
  for (const wchar_t* pattern : {L"\\*.ttf", L"\\*.otf"}) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      std::wstring file = folder + L"\\" + found.cFileName;
      // AddFontResourceExW returns how many fonts it added, so 0 means the file failed.
      if (AddFontResourceExW(file.c_str(), FR_PRIVATE, nullptr) > 0) {
        loadedFontFiles_.push_back(file);
        ++loaded;
      } else {
        logLine("cannot load the font " + wideToUtf8(file));
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return loaded;
}

void TextSystem::reset() {
  runs_.clear();
  faces_.clear();
}

FontFace* TextSystem::faceFor(const FontKey& key) {
  for (auto& face : faces_) {
    if (face->key == key) return face.get();
  }
  auto face = std::make_unique<FontFace>();
  face->key = key;
  LOGFONTW description{};
  // A negative height asks for the character (em) height in pixels rather than the cell height.
  description.lfHeight = -std::max(1, key.pixelSize);
  description.lfWeight = key.weight;
  description.lfItalic = key.italic ? TRUE : FALSE;
  description.lfCharSet = DEFAULT_CHARSET;
  description.lfOutPrecision = OUT_TT_PRECIS;
  description.lfQuality = ANTIALIASED_QUALITY;
  // At most LF_FACESIZE - 1 characters are copied into the zeroed buffer, so the name stays
  // terminated even when it is cut short.
  wcsncpy(description.lfFaceName, key.family.c_str(), LF_FACESIZE - 1);
  face->font = CreateFontIndirectW(&description);
  // The font is selected into the measuring DC just long enough to read its metrics.
  HGDIOBJ previous = SelectObject(measureDc_, face->font);
  GetTextMetricsW(measureDc_, &face->metrics);
  SelectObject(measureDc_, previous);
  faces_.push_back(std::move(face));
  return faces_.back().get();
}

const ShapedRun* TextSystem::shape(const FontKey& font, std::string_view utf8, bool rightToLeft) {
  const std::string key = cacheKey(font, utf8, rightToLeft);
  auto cached = runs_.find(key);
  if (cached != runs_.end()) return cached->second.get();
  std::optional<std::wstring> wide = utf8ToWide(utf8);
  if (!wide) return nullptr;
  // The cap is checked only when a new run is about to be added.
  if (runs_.size() >= kMaxCachedRuns) runs_.clear();
  auto run = std::make_unique<ShapedRun>();
  run->face = faceFor(font);
  run->text = std::move(*wide);
  // A run that fails to shape is discarded rather than cached, so the next call tries again.
  if (!shapeInto(*run, rightToLeft)) return nullptr;
  return runs_.emplace(key, std::move(run)).first->second.get();
}

bool TextSystem::shapeInto(ShapedRun& run, bool rightToLeft) {
  FontFace& face = *run.face;
  run.ascent = face.metrics.tmAscent;
  run.descent = face.metrics.tmDescent;
  // The height includes external leading; textOrigin uses this line height for centring.
  run.height = face.metrics.tmHeight + face.metrics.tmExternalLeading;
  // Empty text keeps the font metrics but has no items and width 0.
  if (run.text.empty()) return true;

  const int length = static_cast<int>(run.text.size());
  SCRIPT_CONTROL control{};
  SCRIPT_STATE state{};
  state.uBidiLevel = rightToLeft ? 1 : 0;
  // ScriptItemize writes one extra item past the last one, whose iCharPos is the text length.
  // Passing size - 1 leaves room for it, and the loop below reads it as items[i + 1].
  std::vector<SCRIPT_ITEM> items(static_cast<size_t>(length) + 2);
  int itemCount = 0;
  HRESULT result;
  while ((result = ScriptItemize(run.text.c_str(), length, static_cast<int>(items.size()) - 1,
                                 &control, &state, items.data(), &itemCount)) == E_OUTOFMEMORY) {
    items.resize(items.size() * 2);
  }
  if (FAILED(result)) {
    logFormat("text itemization failed (0x%08lx)", static_cast<unsigned long>(result));
    return false;
  }

  HGDIOBJ previous = SelectObject(measureDc_, face.font);
  for (int i = 0; i < itemCount; ++i) {
    ShapedItem item;
    item.analysis = items[i].a;
    item.textStart = items[i].iCharPos;
    item.textLength = items[i + 1].iCharPos - items[i].iCharPos;
    const wchar_t* text = run.text.c_str() + item.textStart;
    // A first guess of 1.5 glyphs per character plus 16: 10 characters allow 31 glyphs, and the
    // capacity doubles whenever that is too few.
    int capacity = item.textLength * 3 / 2 + 16;
    int glyphCount = 0;
    item.clusters.resize(static_cast<size_t>(item.textLength));
    for (;;) {
      item.glyphs.resize(static_cast<size_t>(capacity));
      item.visualAttributes.resize(static_cast<size_t>(capacity));
      result = ScriptShape(measureDc_, &face.cache, text, item.textLength, capacity, &item.analysis,
                           item.glyphs.data(), item.clusters.data(), item.visualAttributes.data(),
                           &glyphCount);
      if (result == E_OUTOFMEMORY) {
        capacity *= 2;
        continue;
      }
      // The retry keeps the current capacity and now shapes with the font's default glyphs.
      if (result == USP_E_SCRIPT_NOT_IN_FONT) {
        // The font lacks this script: draw its default glyphs rather than nothing.
        item.analysis.eScript = SCRIPT_UNDEFINED;
        continue;
      }
      break;
    }
    if (FAILED(result)) {
      // The measuring DC gets its previous font back on every exit.
      SelectObject(measureDc_, previous);
      logFormat("text shaping failed (0x%08lx)", static_cast<unsigned long>(result));
      return false;
    }
    item.glyphs.resize(static_cast<size_t>(glyphCount));
    item.visualAttributes.resize(static_cast<size_t>(glyphCount));
    item.advances.resize(static_cast<size_t>(glyphCount));
    item.offsets.resize(static_cast<size_t>(glyphCount));
    ABC abc{};
    result = ScriptPlace(measureDc_, &face.cache, item.glyphs.data(), glyphCount,
                         item.visualAttributes.data(), &item.analysis, item.advances.data(),
                         item.offsets.data(), &abc);
    if (FAILED(result)) {
      SelectObject(measureDc_, previous);
      logFormat("text placement failed (0x%08lx)", static_cast<unsigned long>(result));
      return false;
    }
    // A + B + C is the item's total advance, including the overhangs on both sides.
    item.width = static_cast<int>(abc.abcA + abc.abcB + abc.abcC);
    run.width += item.width;
    run.items.push_back(std::move(item));
  }
  SelectObject(measureDc_, previous);

  // ScriptLayout reads each item's bidi level and fills visualOrder with logical item indexes from
  // left to right.
  std::vector<BYTE> levels(run.items.size());
  for (size_t i = 0; i < run.items.size(); ++i) {
    levels[i] = static_cast<BYTE>(run.items[i].analysis.s.uBidiLevel);
  }
  run.visualOrder.resize(run.items.size());
  ScriptLayout(static_cast<int>(levels.size()), levels.data(), run.visualOrder.data(), nullptr);
  return true;
}

std::vector<int> TextSystem::caretPositions(const ShapedRun& run) {
  const size_t length = run.text.size();
  std::vector<int> positions(length + 1, 0);
  std::vector<int> itemLeft(run.items.size(), 0);
  int x = 0;
  // Items are laid out left to right in visual order. For example, widths 30 and 50 with order
  // {1,0} give item 1 a left edge of 0 and item 0 a left edge of 50.
  for (int index : run.visualOrder) {
    itemLeft[static_cast<size_t>(index)] = x;
    x += run.items[static_cast<size_t>(index)].width;
  }
  for (size_t p = 0; p <= length; ++p) {
    // Position p is the leading edge of character p, or the trailing edge of the last.
    const bool trailing = p == length && length > 0;
    const int character = static_cast<int>(trailing ? p - 1 : p);
    for (size_t i = 0; i < run.items.size(); ++i) {
      const ShapedItem& item = run.items[i];
      if (character < item.textStart || character >= item.textStart + item.textLength) continue;
      int offset = 0;
      // ScriptCPtoX gives the edge's x from the item's left, which also holds inside right-to-left
      // items.
      ScriptCPtoX(character - item.textStart, trailing ? TRUE : FALSE, item.textLength,
                  static_cast<int>(item.glyphs.size()), item.clusters.data(),
                  item.visualAttributes.data(), item.advances.data(), &item.analysis, &offset);
      positions[p] = itemLeft[i] + offset;
      break;
    }
  }
  return positions;
}

void TextSystem::draw(HDC dc, const ShapedRun& run, int x, int y, COLORREF color) {
  if (run.items.empty()) return;
  HGDIOBJ previous = SelectObject(dc, run.face->font);
  SetTextColor(dc, color);
  SetBkMode(dc, TRANSPARENT);
  // Drawing uses TA_TOP so that y is the top of the line box. The old alignment is kept and
  // restored afterwards.
  const UINT align = SetTextAlign(dc, TA_LEFT | TA_TOP);
  int penX = x;
  // Items are drawn in visual order, and the pen moves on by each item's width, the same steps
  // caretPositions uses.
  for (int index : run.visualOrder) {
    const ShapedItem& item = run.items[static_cast<size_t>(index)];
    ScriptTextOut(dc, &run.face->cache, penX, y, 0, nullptr, &item.analysis, nullptr, 0,
                  item.glyphs.data(), static_cast<int>(item.glyphs.size()), item.advances.data(),
                  nullptr, item.offsets.data());
    penX += item.width;
  }
  SetTextAlign(dc, align);
  SelectObject(dc, previous);
}

}  // namespace tovela::engine
