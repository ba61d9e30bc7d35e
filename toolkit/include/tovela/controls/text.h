// Text, Icon and Image: the leaf controls.
//
// Text takes the style in force (DefaultContentStyle, else the theme's body text) and changes
// only what its props set. Icon draws a glyph of the standard icon set at the icon size and
// colour in force unless given. Image draws an image asset fitted inside its box.
// Immutable descriptions; UI thread only.
#pragma once

#include <optional>
#include <string>

#include "tovela/controls/icons.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

struct TextProps {
  std::string text{};                    // UTF-8; '\n' starts a new line
  std::optional<ui::TextStyle> style{};  // replaces the style in force
  std::optional<float> fontSize{};
  std::optional<ui::FontWeight> weight{};
  std::optional<ui::Color> color{};
  ui::TextAlign align = ui::TextAlign::Start;
  ui::TextWrap wrap = ui::TextWrap::Wrap;
  int maxLines = 0;  // 0: no limit
  std::optional<ui::TextDirection> direction{};
  std::optional<ui::Key> key{};
};

class Text : public ui::StatelessView {
 public:
  explicit Text(TextProps props);
  explicit Text(std::string text) : Text(TextProps{.text = std::move(text)}) {}
  // Finders match the RawText this builds, so the text is found once.
  const std::string& text() const { return props_.text; }
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  TextProps props_;
};

struct IconProps {
  IconData icon{};
  std::optional<float> size{};
  std::optional<ui::Color> color{};
  std::optional<ui::Key> key{};
};

class Icon : public ui::StatelessView {
 public:
  explicit Icon(IconProps props);
  explicit Icon(IconData icon) : Icon(IconProps{.icon = icon}) {}
  const IconData& icon() const { return props_.icon; }
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  IconProps props_;
};

// The UTF-8 text of one code point (what an icon run draws).
std::string utf8Of(char32_t codePoint);

struct ImageProps {
  std::string asset{};  // a path inside the asset folder, e.g. "assets/images/logo.png"
  std::optional<float> width{};
  std::optional<float> height{};
  ui::ImageFit fit = ui::ImageFit::Contain;
  std::optional<ui::Key> key{};
};

// Without a width or height the image takes the smallest size its parent allows, so it is
// given a size or a parent with tight constraints.
class Image : public ui::StatelessView {
 public:
  explicit Image(ImageProps props);
  const ImageProps& props() const { return props_; }
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  ImageProps props_;
};

}  // namespace tovela::controls
