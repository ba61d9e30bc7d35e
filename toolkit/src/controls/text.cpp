/*
 * Builds the basic display views. Text and Icon take their style from the inherited
 * DefaultContentStyle, apply per-prop overrides and hand off to RawText. Image paints an asset
 * through a CustomPaint sized by its optional width and height.
 */
#include "tovela/controls/text.h"
#include "tovela/text/utf8.h"

#include "tovela/controls/theme_scope.h"
#include "tovela/ui/layout.h"

namespace tovela::controls {

Text::Text(TextProps props) : StatelessView(props.key), props_(std::move(props)) {}

ui::AnyView Text::build(ui::BuildContext& context) const {
  // An explicit style replaces the inherited one as a whole, and fontSize, weight and color then
  // override single fields of the chosen style; a style of size 14 with fontSize 18 draws at 18.
  ui::TextStyle style = props_.style.value_or(DefaultContentStyle::of(context).text);
  if (props_.fontSize) style.fontSize = *props_.fontSize;
  if (props_.weight) style.weight = *props_.weight;
  if (props_.color) style.color = *props_.color;
  return ui::RawText({.text = props_.text,
                      .style = style,
                      .align = props_.align,
                      .wrap = props_.wrap,
                      .maxLines = props_.maxLines,
                      .direction = props_.direction});
}

// Encodes one code point as UTF-8 so an icon glyph can be drawn as a text string.
std::string utf8Of(char32_t cp) {
  std::string out;
  ::tovela::text::appendUtf8(out, cp);
  return out;
}

Icon::Icon(IconProps props) : StatelessView(props.key), props_(props) {}

ui::AnyView Icon::build(ui::BuildContext& context) const {
  const ContentStyle inherited = DefaultContentStyle::of(context);
  const float size = props_.size.value_or(inherited.iconSize);
  // The icon's own font family is always used; only size and color fall back to the inherited
  // content style.
  ui::TextStyle style{props_.icon.fontFamily, size, ui::FontWeight::Normal,
                      props_.color.value_or(inherited.iconColor)};
  // Icon glyphs are square and the same in both reading directions.
  return ui::SizedBox(
      {.width = size,
       .height = size,
       .child = ui::Center(ui::RawText({.text = utf8Of(props_.icon.codePoint),
                                        .style = style,
                                        .wrap = ui::TextWrap::NoWrap,
                                        .maxLines = 1,
                                        .direction = ui::TextDirection::LeftToRight}))});
}

Image::Image(ImageProps props) : StatelessView(props.key), props_(std::move(props)) {}

ui::AnyView Image::build(ui::BuildContext&) const {
  const std::string asset = props_.asset;
  const ui::ImageFit fit = props_.fit;
  // Captures the asset name and fit by value, so the painter does not refer back to the view.
  ui::AnyView paint = ui::CustomPaint(
      {.painter = [asset, fit](ui::Canvas& canvas,
                               const ui::Rect& rect) { canvas.drawImage(asset, rect, fit); },
       .size = {props_.width.value_or(0), props_.height.value_or(0)}});
  // The paint size above turns an absent width or height into 0, while this SizedBox receives the
  // optionals as they are.
  return ui::SizedBox({.width = props_.width, .height = props_.height, .child = paint});
}

}  // namespace tovela::controls
