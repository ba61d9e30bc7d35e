// Text measurement: the service interface the engine implements, and the toolkit's cache.
//
// The engine measures with the fonts and the shaping it draws with, so layout and painting
// agree; the headless test binding uses fixed metrics (see testing/headless_platform.h). All
// calls happen on the UI thread. A TextMeasureCache asks its measurer only for runs it has not
// seen, so an unchanged text is never measured twice.
//
// Caret positions come from one shaping of the whole run, never from measuring its prefixes:
// joined letters (Persian, Arabic) take other forms at the end of a prefix than inside the
// word, so a prefix's width is not where the caret stands in the word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tovela/ui/display_list.h"
#include "tovela/ui/geometry.h"
#include "tovela/ui/text_direction.h"

namespace tovela::ui {

// The font of a run of text, with its colour (which does not affect measurement).
struct TextStyle {
  std::string fontFamily{};  // empty: the engine's default UI font
  float fontSize = 14;
  FontWeight weight = FontWeight::Normal;
  Color color = Color::fromRgb(0x000000);

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextMetrics {
  float width = 0;   // advance width of the whole run
  float height = 0;  // line height
  float ascent = 0;  // from the top of the line to the baseline

  friend bool operator==(const TextMetrics&, const TextMetrics&) = default;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Measures one line of UTF-8 text (no line breaking) in the given font and direction.
  virtual TextMetrics measure(std::string_view text, const TextStyle& style,
                              TextDirection direction) = 0;
  // Where the caret stands in one line of UTF-8 text shaped as a whole: for n code points,
  // n + 1 distances from the run's start edge (its left edge when it runs left to right,
  // its right edge when it runs right to left), the first before code point 0, the last
  // after the final one.
  virtual std::vector<float> caretOffsets(std::string_view text, const TextStyle& style,
                                          TextDirection direction) = 0;
};

// Remembers every measured run by (text, family, size, weight, direction). The cache is
// bounded: when it holds `capacity` runs it starts afresh, which only costs re-measurement.
class TextMeasureCache final : public TextMeasurer {
 public:
  explicit TextMeasureCache(TextMeasurer& measurer, std::size_t capacity = 20000);

  TextMetrics measure(std::string_view text, const TextStyle& style,
                      TextDirection direction) override;
  std::vector<float> caretOffsets(std::string_view text, const TextStyle& style,
                                  TextDirection direction) override;
  void clear();  // e.g. after the engine reloaded the system fonts
  std::size_t size() const { return entries_.size(); }
  std::size_t misses() const { return misses_; }

 private:
  struct Key {
    std::string text{};
    std::string fontFamily{};
    float fontSize{};
    FontWeight weight{};
    TextDirection direction{};
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };

  // The entry for the run in `entries`, made by `compute` on a miss.
  template <typename Value, typename Compute>
  Value remembered(std::unordered_map<Key, Value, KeyHash>& entries, std::string_view text,
                   const TextStyle& style, TextDirection direction, Compute compute);

  TextMeasurer& measurer_;
  std::size_t capacity_{};
  std::size_t misses_ = 0;
  std::unordered_map<Key, TextMetrics, KeyHash> entries_{};
  std::unordered_map<Key, std::vector<float>, KeyHash> carets_{};
  Key probe_{};  // reused lookup key, so a hit allocates nothing
};

}  // namespace tovela::ui
