/*
 * Paints a box background behind an optional padded child. The painter draws an optional shadow
 * first, then either a gradient or a solid color, using rounded corners when the radius is
 * nonzero. Gradient::resolve turns alignment-based endpoints and optional stops into a concrete
 * gradient for each painted rect.
 */
#include "tovela/controls/decorated_box.h"

#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::controls {

ui::LinearGradient Gradient::resolve(const ui::Rect& rect) const {
  // Maps an alignment from -1 to 1 onto the rect: x=-1 is the left edge, 0 the center, and 1 the
  // right edge, and likewise for y.
  const auto point = [&rect](ui::Alignment a) {
    return ui::Offset{rect.x + rect.width * (a.x + 1) / 2, rect.y + rect.height * (a.y + 1) / 2};
  };
  ui::LinearGradient out{point(begin), point(end), {}};
  const size_t n = colors.size();
  for (size_t i = 0; i < n; ++i) {
    // Missing stops are spread evenly. Three colors without stops get 0, 0.5 and 1, and a single
    // color gets 0. Stops beyond the color count are ignored.
    const float position =
        i < stops.size() ? stops[i] : (n == 1 ? 0 : static_cast<float>(i) / (n - 1));
    out.stops.push_back({position, colors[i]});
  }
  return out;
}

DecoratedBox::DecoratedBox(DecoratedBoxProps props)
    : StatelessView(props.key), props_(std::move(props)) {}

ui::AnyView DecoratedBox::build(ui::BuildContext&) const {
  const auto color = props_.color;
  const auto gradient = props_.gradient;
  const auto shadow = props_.shadow;
  const ui::CornerRadii radii = ui::CornerRadii::all(props_.radius);
  // The shadow is drawn first so the fill covers it, and a gradient takes precedence over the
  // solid color.
  ui::Painter painter = [=](ui::Canvas& canvas, const ui::Rect& rect) {
    if (shadow) {
      canvas.drawShadow(rect, radii, shadow->color, shadow->offset, shadow->blurRadius,
                        shadow->spread);
    }
    if (gradient) {
      canvas.fillGradient(rect, radii, gradient->resolve(rect));
    } else if (color && !color->isTransparent()) {
      // With zero radii a plain rectangle fill is enough.
      if (radii.isZero()) {
        canvas.fillRect(rect, *color);
      } else {
        canvas.fillRoundedRect(rect, radii, *color);
      }
    }
  };
  ui::AnyView child = props_.child;
  // The Padding wrapper is only added when some inset is nonzero.
  if (props_.padding != ui::EdgeInsets{}) {
    child = ui::Padding({.padding = props_.padding, .child = std::move(child)});
  }
  return ui::CustomPaint({.painter = std::move(painter), .child = std::move(child)});
}

}  // namespace tovela::controls
