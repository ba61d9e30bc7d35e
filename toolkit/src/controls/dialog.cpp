/*
 * Builds a dialog card. Its column holds an optional title, optional content and an optional row
 * of actions, each styled from the theme. The column sits in a decorated, shadowed box constrained
 * to the theme's width range. The whole card gets semantics labelled with the localized dialog
 * label.
 */
#include "tovela/controls/dialog_service.h"

#include "tovela/controls/decorated_box.h"
#include "tovela/controls/localizations.h"
#include "tovela/controls/theme_scope.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::controls {

Dialog::Dialog(DialogProps props) : StatelessView(props.key), props_(std::move(props)) {}

ui::AnyView Dialog::build(ui::BuildContext& context) const {
  const Theme& theme = ThemeScope::of(context);
  const DialogLook& look = theme.dialog;
  ui::TextStyle contentStyle = theme.text.bodyMedium;
  contentStyle.color = theme.colors.onSurfaceVariant;

  // Only the parts that are present are added, so the column's 16 spacing appears only between
  // real entries.
  std::vector<ui::AnyView> column;
  if (props_.title) {
    column.push_back(
        DefaultContentStyle({.style = {theme.text.headlineSmall, theme.colors.onSurfaceVariant, 24},
                             .child = props_.title}));
  }
  if (props_.content) {
    column.push_back(DefaultContentStyle(
        {.style = {contentStyle, theme.colors.onSurfaceVariant, 24}, .child = props_.content}));
  }
  // The actions get 8 extra units above them, on top of the column spacing. The Row has minimum
  // size so it spans only the actions. The Align places them at the end side; heightFactor 1 keeps
  // it as tall as the row.
  if (!props_.actions.empty()) {
    column.push_back(
        ui::Padding({.padding = {0, 8, 0, 0},
                     .child = ui::Align({.alignment = ui::Alignment::centerEnd(),
                                         .heightFactor = 1,
                                         .child = ui::Row({.mainAxisSize = ui::MainAxisSize::Min,
                                                           .spacing = 8,
                                                           .children = props_.actions})})}));
  }
  // The shadow is the theme shadow color at alpha 0x40, shifted 8 down with a blur of 24. Stretch
  // makes the title and content fill the card's width.
  return ui::Semantics(
      {.role = ui::SemanticRole::Other,
       .label = ControlsLocalizations::of(context).dialogLabel,
       .child = ui::ConstrainedBox(
           {.constraints = {.minWidth = look.minWidth, .maxWidth = look.maxWidth},
            .child = DecoratedBox(
                {.color = look.background,
                 .radius = look.radius,
                 .shadow = BoxShadow{theme.colors.shadow.withAlpha(0x40), {0, 8}, 24, 0},
                 .padding = look.padding,
                 .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                                      .mainAxisSize = ui::MainAxisSize::Min,
                                      .spacing = 16,
                                      .children = std::move(column)})})})});
}

}  // namespace tovela::controls
