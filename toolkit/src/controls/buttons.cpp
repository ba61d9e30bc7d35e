/*
 * Builds the two button controls from the current theme. Button chooses its fill, foreground and
 * optional border from its variant and enabled state, then lays the child out as a label: a
 * content style, padding and alignment. It paints the fill and border behind a press ripple held
 * to a minimum size, and wraps the result in button semantics. IconButton puts the icon in a
 * square that is 16 larger than the icon, gives it a round ripple, and adds a tooltip when one is
 * given.
 */
#include "tovela/controls/buttons.h"

#include "tovela/controls/press_ripple.h"
#include "tovela/controls/text.h"
#include "tovela/controls/theme_scope.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::controls {

Button::Button(ButtonVariant variant, ButtonProps props)
    : StatelessView(props.key), variant_(variant), props_(std::move(props)) {}

ui::AnyView Button::build(ui::BuildContext& context) const {
  const Theme& theme = ThemeScope::of(context);
  const ButtonLook& look = theme.button;
  const bool on = enabled();

  // Starts fully transparent so the Outlined and Text variants get no fill; the painter skips a
  // transparent background entirely.
  ui::Color background = ui::Color::fromArgb(0);
  ui::Color foreground;
  std::optional<ui::Color> border;
  switch (variant_) {
    case ButtonVariant::Filled:
      background = on ? look.filledBackground : look.disabledBackground;
      foreground = on ? look.filledForeground : look.disabledForeground;
      break;
    case ButtonVariant::Outlined:
      foreground = on ? look.outlinedForeground : look.disabledForeground;
      border = on ? look.outlinedBorder : look.disabledBorder;
      break;
    case ButtonVariant::Text:
      foreground = on ? look.textForeground : look.disabledForeground;
      break;
  }
  // The painted shape and the ripple share these radii, so the ripple's clipped edge matches the
  // painted corners.
  const ui::CornerRadii radii = ui::CornerRadii::all(look.radius);
  ui::TextStyle labelStyle = theme.text.labelLarge;
  labelStyle.color = foreground;

  // The Text variant always uses 12 horizontal padding instead of the theme value. An Align with
  // both factors at 1 shrinks to the child's size while still centering it.
  ui::AnyView label = DefaultContentStyle(
      {.style = {labelStyle, foreground, 18},
       .child = ui::Padding(
           {.padding = ui::EdgeInsets::symmetric(
                variant_ == ButtonVariant::Text ? 12 : look.horizontalPadding, 0),
            .child = ui::Align({.widthFactor = 1, .heightFactor = 1, .child = props_.child})})});

  // The painter captures colors and radii by value, so it stays valid after build returns. The
  // ConstrainedBox keeps every button at least 64 wide and the theme's height tall.
  ui::AnyView body = ui::CustomPaint(
      {.painter =
           [=](ui::Canvas& canvas, const ui::Rect& rect) {
             if (!background.isTransparent()) canvas.fillRoundedRect(rect, radii, background);
             // A border is only set for the Outlined variant and is stroked 1 unit wide on top of
             // any fill.
             if (border) canvas.strokeRoundedRect(rect, radii, *border, 1);
           },
       .child = PressRipple(
           {.onTap = props_.onPressed,
            .radii = radii,
            .color = foreground,
            .child = ui::ConstrainedBox({.constraints = {.minWidth = 64, .minHeight = look.height},
                                         .child = std::move(label)})})});

  // Label precedence: an explicit semanticLabel first, then the string of a Text child, then the
  // child's findableText, otherwise empty.
  std::string semantic = props_.semanticLabel.value_or("");
  if (!props_.semanticLabel && props_.child) {
    if (const auto* text = dynamic_cast<const Text*>(props_.child.get())) {
      semantic = text->text();
    } else if (const std::string* raw = props_.child->findableText()) {
      semantic = *raw;
    }
  }
  return ui::Semantics({.role = ui::SemanticRole::Button,
                        .label = std::move(semantic),
                        .enabled = on,
                        .child = std::move(body)});
}

IconButton::IconButton(IconButtonProps props)
    : StatelessView(props.key), props_(std::move(props)) {}

ui::AnyView IconButton::build(ui::BuildContext& context) const {
  const Theme& theme = ThemeScope::of(context);
  // When enabled, an explicit color wins over the theme's onSurfaceVariant. When disabled, both
  // are ignored in favour of the disabled foreground.
  const ui::Color color = enabled() ? props_.color.value_or(theme.colors.onSurfaceVariant)
                                    : theme.button.disabledForeground;
  // An iconSize of 24 gives a 40 by 40 box and corner radius 20, so the ripple is a full circle.
  const float extent = props_.iconSize + 16;
  ui::AnyView button = ui::Semantics(
      {.role = ui::SemanticRole::Button,
       .label = props_.tooltip.value_or(""),
       .enabled = enabled(),
       .child = PressRipple(
           {.onTap = props_.onPressed,
            .radii = ui::CornerRadii::all(extent / 2),
            .color = color,
            .child = ui::SizedBox(
                {.width = extent,
                 .height = extent,
                 .child = ui::Center(
                     Icon({.icon = props_.icon, .size = props_.iconSize, .color = color}))})})});
  // The tooltip text also serves as the semantic label, so a button without one is announced with
  // an empty label.
  if (!props_.tooltip) return button;
  return Tooltip({.message = *props_.tooltip, .child = std::move(button)});
}

}  // namespace tovela::controls
