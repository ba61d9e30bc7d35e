// Text measurement: the service interface the engine implements, and the toolkit's cache.
//
// The engine measures with the fonts and the shaping it draws with, so layout and painting
// agree; the headless test binding uses fixed metrics (see testing/headless_platform.h). All
// calls happen on the UI thread. A TextMeasureCache asks its measurer only for runs it has not
// seen, so an unchanged text is never measured twice.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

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
};

// Remembers every measured run by (text, family, size, weight, direction). The cache is
// bounded: when it holds `capacity` runs it starts afresh, which only costs re-measurement.
class TextMeasureCache final : public TextMeasurer {
 public:
  explicit TextMeasureCache(TextMeasurer& measurer, std::size_t capacity = 20000);

  TextMetrics measure(std::string_view text, const TextStyle& style,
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

  TextMeasurer& measurer_;
  std::size_t capacity_{};
  std::size_t misses_ = 0;
  std::unordered_map<Key, TextMetrics, KeyHash> entries_{};
  Key probe_{};  // reused lookup key, so a hit allocates nothing
};

}  // namespace tovela::ui
