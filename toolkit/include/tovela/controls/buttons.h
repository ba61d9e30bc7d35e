// Buttons: filled, outlined and text buttons whose label may be any view, and the icon
// button with a tooltip shown on hover.
//
// A button without an onPressed handler is disabled: it looks disabled and taps do nothing.
// Labels get the button's text and icon colours through DefaultContentStyle, so a Text or a
// Spinner put there matches the button. Presses show a ripple clipped to the rounded outline.
// Immutable descriptions; UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tovela/controls/icons.h"
#include "tovela/ui/geometry.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

enum class ButtonVariant { Filled, Outlined, Text };

struct ButtonProps {
  std::function<void()> onPressed;  // null: disabled
  ui::AnyView child{};
  std::optional<std::string> semanticLabel{};  // defaults to the label's text, when it has one
  std::optional<ui::Key> key{};
};

class Button : public ui::StatelessView {
 public:
  Button(ButtonVariant variant, ButtonProps props);
  bool enabled() const { return static_cast<bool>(props_.onPressed); }
  ButtonVariant variant() const { return variant_; }
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  ButtonVariant variant_;
  ButtonProps props_;
};

class FilledButton : public Button {
 public:
  explicit FilledButton(ButtonProps props) : Button(ButtonVariant::Filled, std::move(props)) {}
};

class OutlinedButton : public Button {
 public:
  explicit OutlinedButton(ButtonProps props) : Button(ButtonVariant::Outlined, std::move(props)) {}
};

class TextButton : public Button {
 public:
  explicit TextButton(ButtonProps props) : Button(ButtonVariant::Text, std::move(props)) {}
};

struct IconButtonProps {
  IconData icon{};
  std::function<void()> onPressed;  // null: disabled
  std::optional<std::string> tooltip{};
  std::optional<ui::Color> color{};
  float iconSize = 24;
  std::optional<ui::Key> key{};
};

class IconButton : public ui::StatelessView {
 public:
  explicit IconButton(IconButtonProps props);
  bool enabled() const { return static_cast<bool>(props_.onPressed); }
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  IconButtonProps props_;
};

struct TooltipProps {
  std::string message{};
  ui::AnyView child{};
  std::optional<ui::Key> key{};
};

// Shows `message` in a small bubble below its child while the pointer rests on the child
// (after a short wait); it hides when the pointer leaves, on a press, and when it leaves the
// tree.
class Tooltip : public ui::StatefulView {
 public:
  explicit Tooltip(TooltipProps props);
  const TooltipProps& props() const { return props_; }
  std::shared_ptr<ui::StateBase> createState() const override;

 private:
  TooltipProps props_;
};

}  // namespace tovela::controls
