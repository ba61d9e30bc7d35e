// DecoratedBox: a box painted behind its child: a colour or a linear gradient, rounded
// corners, at most one soft shadow, no border. Immutable description; UI thread only.
#pragma once

#include <optional>
#include <vector>

#include "tovela/ui/display_list.h"
#include "tovela/ui/geometry.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

// A gradient between two points of the box, given as physical alignments (x -1 is the left
// edge, 1 the right; y -1 the top, 1 the bottom), so it does not mirror in right-to-left text.
struct Gradient {
  ui::Alignment begin = {-1, -1};
  ui::Alignment end = {1, 1};
  std::vector<ui::Color> colors{};
  std::vector<float> stops{};  // empty: evenly spread
  friend bool operator==(const Gradient&, const Gradient&) = default;

  // The gradient in window space for a box at `rect`.
  ui::LinearGradient resolve(const ui::Rect& rect) const;
};

struct BoxShadow {
  ui::Color color = ui::Color::fromArgb(0x1F000000);
  ui::Offset offset = {0, 4};
  float blurRadius = 12;
  float spread = 0;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

struct DecoratedBoxProps {
  std::optional<ui::Color> color{};
  std::optional<Gradient> gradient{};  // drawn in place of the colour
  float radius = 0;
  std::optional<BoxShadow> shadow{};
  ui::EdgeInsets padding{};
  ui::AnyView child{};
  std::optional<ui::Key> key{};
};

class DecoratedBox : public ui::StatelessView {
 public:
  explicit DecoratedBox(DecoratedBoxProps props);
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  DecoratedBoxProps props_;
};

}  // namespace tovela::controls
