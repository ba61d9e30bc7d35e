/*
 * AppBar lays out a fixed-height bar: a title that takes the spare width, followed by the action
 * views. Page stacks an optional AppBar above a body that fills the remaining height. It fills all
 * available space with the page background or gradient.
 */
#include "tovela/controls/page.h"

#include "tovela/controls/theme_scope.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::controls {

AppBar::AppBar(AppBarProps props) : StatelessView(props.key), props_(std::move(props)) {}

ui::AnyView AppBar::build(ui::BuildContext& context) const {
  const Theme& theme = ThemeScope::of(context);
  ui::TextStyle titleStyle = theme.text.titleLarge;
  titleStyle.color = theme.appBar.foreground;

  std::vector<ui::AnyView> row;
  // Expanded gives the title all width left after the actions keep their own size; the title is
  // vertically centered at the start side.
  row.push_back(ui::Expanded(DefaultContentStyle(
      {.style = {titleStyle, theme.appBar.foreground, 24},
       .child = ui::Align({.alignment = ui::Alignment::centerStart(), .child = props_.title})})));
  for (const auto& action : props_.actions) {
    // Null action entries are skipped so they take no slot or spacing.
    if (action) row.push_back(action);
  }
  // The outer content style applies to the actions; the title gets its own titleLarge style above.
  return ui::SizedBox(
      {.height = theme.appBar.height,
       .child = DecoratedBox(
           {.color = theme.appBar.background,
            .child = DefaultContentStyle(
                {.style = {theme.text.bodyMedium, theme.colors.onSurfaceVariant, 24},
                 .child = ui::Padding(
                     {.padding = {16, 0, 4, 0},
                      .child = ui::Row({.spacing = 4, .children = std::move(row)})})})})});
}

Page::Page(PageProps props) : StatelessView(props.key), props_(std::move(props)) {}

ui::AnyView Page::build(ui::BuildContext& context) const {
  const Theme& theme = ThemeScope::of(context);
  std::vector<ui::AnyView> column;
  // The app bar is built from a copy of the props, so it takes the same theme as a standalone
  // AppBar.
  if (props_.appBar) column.push_back(AppBar(*props_.appBar));
  column.push_back(ui::Expanded(props_.body));
  // The background falls back to the theme background. When a gradient is also given, DecoratedBox
  // paints the gradient instead of the color.
  return ui::SizedBox::expand(
      DecoratedBox({.color = props_.background.value_or(theme.colors.background),
                    .gradient = props_.backgroundGradient,
                    .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                                         .children = std::move(column)})}));
}

}  // namespace tovela::controls
