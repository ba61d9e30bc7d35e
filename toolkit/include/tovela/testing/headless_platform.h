// The headless platform: the view toolkit's embedder for tests, with no window and no engine.
//
// Text metrics are fixed so that layouts are exact and the same everywhere: every Unicode code
// point (Latin, Persian or other) advances 0.5 × the font size, a line is 1.25 × the font size
// high and its baseline lies 1.0 × the font size below its top. Font family and weight do not
// matter. One thing of real shaping is kept, because carets depend on it: a Persian or Arabic
// letter that joins the letter after it takes its narrower joined form, 0.375 × the font size,
// so a word's prefix is wider than the same letters inside the word. Caret offsets are the
// running sum of the advances in logical order (mixed-direction text is not reordered).
// Frames are drawn only when the test asks (see view_tester.h); the platform records what the
// toolkit told it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tovela/ui/platform.h"

namespace tovela::testing {

class HeadlessTextMeasurer final : public ui::TextMeasurer {
 public:
  static constexpr float kAdvancePerEm = 0.5f;
  static constexpr float kJoinedAdvancePerEm = 0.375f;
  static constexpr float kLineHeightPerEm = 1.25f;
  static constexpr float kAscentPerEm = 1.0f;

  ui::TextMetrics measure(std::string_view text, const ui::TextStyle& style,
                          ui::TextDirection direction) override;
  std::vector<float> caretOffsets(std::string_view text, const ui::TextStyle& style,
                                  ui::TextDirection direction) override;
  // Calls of measure() and caretOffsets() together.
  std::size_t calls() const { return calls_; }

 private:
  std::size_t calls_ = 0;
};

class HeadlessPlatform final : public ui::Platform {
 public:
  // Measures with `measurer` when given (it must outlive the platform), else with fixed metrics.
  explicit HeadlessPlatform(ui::TextMeasurer* measurer = nullptr) : measuring_(measurer) {}

  void requestFrame() override { ++frameRequests_; }
  ui::TextMeasurer& textMeasurer() override { return measuring_ ? *measuring_ : measurer_; }
  void present(const ui::DisplayList&) override { ++framesPresented_; }
  void setTextInput(const std::optional<ui::TextInputConfig>& config) override {
    textInput_ = config;
  }
  void setCursor(ui::MouseCursor cursor) override { cursor_ = cursor; }

  HeadlessTextMeasurer& measurer() { return measurer_; }
  std::size_t frameRequests() const { return frameRequests_; }
  std::size_t framesPresented() const { return framesPresented_; }
  const std::optional<ui::TextInputConfig>& textInput() const { return textInput_; }
  ui::MouseCursor cursor() const { return cursor_; }

 private:
  HeadlessTextMeasurer measurer_;
  ui::TextMeasurer* measuring_;
  std::size_t frameRequests_ = 0;
  std::size_t framesPresented_ = 0;
  std::optional<ui::TextInputConfig> textInput_;
  ui::MouseCursor cursor_ = ui::MouseCursor::Basic;
};

}  // namespace tovela::testing
