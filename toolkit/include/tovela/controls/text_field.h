// TextField: a one-line text input bound to a TextEditingController.
//
// Shows a label (inside the field while it is empty and unfocused, small above the text
// otherwise), a hint while focused and empty, an optional leading icon and an optional
// trailing view (e.g. a password toggle), on a filled rounded box whose outline takes the
// primary colour while focused. With TextObscuring::Obscured every character shows as a dot
// and copying or cutting does nothing. The keyboard type, capitalisation and obscuring are
// handed to the platform's text input while the field has the focus.
//
// Editing: typing and pasting insert at the caret (line breaks become spaces); arrows move by
// character (left and right follow the visual order of the text), Home and End to the ends,
// Shift extends the selection, Ctrl+A selects all, Backspace and Delete, Ctrl+C, Ctrl+X and
// Ctrl+V (also Ctrl+Insert, Shift+Delete and Shift+Insert) through Clipboard::instance();
// a press puts the caret at the pointer, Shift+press and dragging select. Enter calls
// onSubmitted when one is given and does nothing otherwise. In right-to-left text the field
// is laid out mirrored and its text is aligned to the right.
//
// The controller belongs to the caller, who disposes it; the field only listens to it.
// UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tovela/controls/icons.h"
#include "tovela/controls/text_editing_controller.h"
#include "tovela/ui/input_events.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

struct TextFieldProps {
  TextEditingController controller{};
  std::string label{};
  std::string hint{};
  std::optional<IconData> leadingIcon{};
  ui::AnyView trailing{};
  ui::TextObscuring obscuring = ui::TextObscuring::Visible;
  ui::KeyboardType keyboardType = ui::KeyboardType::Text;
  ui::TextCapitalization capitalization = ui::TextCapitalization::None;
  std::function<void(const std::string& text)> onSubmitted{};  // null: Enter does nothing
  std::optional<ui::Key> key{};
};

class TextField : public ui::StatefulView {
 public:
  explicit TextField(TextFieldProps props);
  const TextFieldProps& props() const { return props_; }
  std::shared_ptr<ui::StateBase> createState() const override;

 private:
  TextFieldProps props_;
};

// The character a masked field shows for each character typed.
inline constexpr const char* kMaskCharacter = "\u2022";

}  // namespace tovela::controls
