// Page: one screen, with an optional app bar above its body; AppBar: a flat white bar with a
// title at the start and action views at the end.
//
// Both follow the reading direction in force: in right-to-left text the title stands at the
// right and the actions at the left. Immutable descriptions; UI thread only.
#pragma once

#include <optional>
#include <vector>

#include "tovela/controls/decorated_box.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

struct AppBarProps {
  ui::AnyView title{};
  std::vector<ui::AnyView> actions{};  // null entries are skipped
  std::optional<ui::Key> key{};
};

class AppBar : public ui::StatelessView {
 public:
  explicit AppBar(AppBarProps props);
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  AppBarProps props_;
};

struct PageProps {
  std::optional<AppBarProps> appBar{};
  ui::AnyView body{};
  std::optional<ui::Color> background{};  // the theme's background colour when unset
  std::optional<Gradient> backgroundGradient{};
  std::optional<ui::Key> key{};
};

// Fills the space it is given: the app bar on top, the body below it.
class Page : public ui::StatelessView {
 public:
  explicit Page(PageProps props);
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  PageProps props_;
};

}  // namespace tovela::controls
