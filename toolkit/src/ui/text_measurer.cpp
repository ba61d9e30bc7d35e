/*
 * Caches a TextMeasurer's metrics and caret offsets, keyed by text, font family, size, weight and
 * direction, in two separate maps. Each lookup fills a reusable probe key, returns a stored value
 * on a hit and otherwise computes, counts a miss and stores the result. When a map reaches its
 * capacity it is emptied completely before the new entry goes in.
 */
#include "tovela/ui/text_measurer.h"

#include <functional>

namespace tovela::ui {

std::size_t TextMeasureCache::KeyHash::operator()(const Key& k) const {
  std::size_t h = std::hash<std::string>{}(k.text);
  // Folds each further field's hash into the text's hash, shifting h each time so fields at
  // different positions mix differently.
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(std::hash<std::string>{}(k.fontFamily));
  mix(std::hash<float>{}(k.fontSize));
  mix(static_cast<std::size_t>(k.weight));
  mix(static_cast<std::size_t>(k.direction));
  return h;
}

TextMeasureCache::TextMeasureCache(TextMeasurer& measurer, std::size_t capacity)
    : measurer_(measurer), capacity_(capacity) {}

template <typename Value, typename Compute>
Value TextMeasureCache::remembered(std::unordered_map<Key, Value, KeyHash>& entries,
                                   std::string_view text, const TextStyle& style,
                                   TextDirection direction, Compute compute) {
  probe_.text.assign(text);
  probe_.fontFamily = style.fontFamily;
  probe_.fontSize = style.fontSize;
  probe_.weight = style.weight;
  probe_.direction = direction;
  if (auto it = entries.find(probe_); it != entries.end()) return it->second;

  ++misses_;
  Value value = compute();
  // Full maps are cleared whole, not trimmed; with capacity 0 a map keeps only the latest entry.
  if (entries.size() >= capacity_) entries.clear();
  entries.emplace(probe_, value);
  return value;
}

TextMetrics TextMeasureCache::measure(std::string_view text, const TextStyle& style,
                                      TextDirection direction) {
  return remembered(entries_, text, style, direction,
                    [&] { return measurer_.measure(text, style, direction); });
}

std::vector<float> TextMeasureCache::caretOffsets(std::string_view text, const TextStyle& style,
                                                  TextDirection direction) {
  return remembered(carets_, text, style, direction,
                    [&] { return measurer_.caretOffsets(text, style, direction); });
}

// Empties both maps; misses_ keeps its count.
void TextMeasureCache::clear() {
  entries_.clear();
  carets_.clear();
}

}  // namespace tovela::ui
