// What the view toolkit needs from its embedder: the Windows engine binding implements it over
// the engine's app interface, the headless test binding (testing/headless_platform.h) in
// memory.
//
// Thread: every call comes on the UI thread. `requestFrame` asks for one call of
// ViewBinding::drawFrame soon (the binding asks at most once until that frame is drawn).
#pragma once

#include <optional>

#include "tovela/ui/display_list.h"
#include "tovela/ui/input_events.h"
#include "tovela/ui/text_measurer.h"

namespace tovela::ui {

class Platform {
 public:
  virtual ~Platform() = default;

  virtual void requestFrame() = 0;
  // Measures text with the fonts the frame will be drawn with.
  virtual TextMeasurer& textMeasurer() = 0;
  // Shows a finished frame. The list stays valid until the next call.
  virtual void present(const DisplayList& frame) = 0;
  // A control that takes text gained the focus (a config) or nothing takes text any more.
  virtual void setTextInput(const std::optional<TextInputConfig>& /*config*/) {}
  virtual void setCursor(MouseCursor /*cursor*/) {}
};

}  // namespace tovela::ui
