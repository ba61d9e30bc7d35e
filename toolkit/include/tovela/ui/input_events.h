// Input events as the embedder delivers them to ViewBinding (see view_binding.h).
//
// Positions are logical pixels in window space. Pointer events of one pointer id arrive in the
// order Down, Move..., Up (or Cancel); Move events without a preceding Down are hover moves.
// Key events name keys by their meaning (a layout-independent logical key); the characters a
// key produces arrive separately as text input, already composed (Persian included).
#pragma once

#include <cstdint>
#include <string>

#include "tovela/ui/geometry.h"

namespace tovela::ui {

enum class KeyModifiers : uint8_t { None = 0, Shift = 1, Control = 2, Alt = 4, Meta = 8 };

constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b) {
  return static_cast<KeyModifiers>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr KeyModifiers operator&(KeyModifiers a, KeyModifiers b) {
  return static_cast<KeyModifiers>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr bool hasModifier(KeyModifiers set, KeyModifiers m) {
  return (set & m) != KeyModifiers::None;
}

enum class PointerEventKind {
  Down,
  Move,  // with the button held (a drag) or, without a preceding Down, a hover move
  Up,
  Cancel,  // the embedder lost the pointer (capture lost, window deactivated)
  Wheel,   // `scrollDelta` holds the distance; positive y scrolls the content up (shows more below)
  Exit,    // the pointer left the window
};

enum class PointerButton { None, Primary, Secondary, Middle };

struct PointerEvent {
  PointerEventKind kind = PointerEventKind::Move;
  int pointerId = 0;
  Offset position{};
  PointerButton button = PointerButton::Primary;
  Offset scrollDelta{};
  KeyModifiers modifiers = KeyModifiers::None;
};

enum class LogicalKey : uint16_t {
  Unknown,
  Tab,
  Enter,
  Escape,
  Backspace,
  Delete,
  Space,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  ArrowDown,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  // Letters and digits, for shortcuts such as Control+A; what they type comes as text input.
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Digit0,
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
};

enum class KeyAction { Down, Repeat, Up };

struct KeyEvent {
  KeyAction action = KeyAction::Down;
  LogicalKey key = LogicalKey::Unknown;
  KeyModifiers modifiers = KeyModifiers::None;
};

// What a focused control tells the platform's text input about itself.
enum class KeyboardType { Text, EmailAddress, Number, Phone, Url, VisiblePassword };
enum class TextCapitalization { None, Words, Sentences, Characters };
enum class TextObscuring { Visible, Obscured };

struct TextInputConfig {
  KeyboardType keyboardType = KeyboardType::Text;
  TextCapitalization capitalization = TextCapitalization::None;
  TextObscuring obscuring = TextObscuring::Visible;
  Rect caretRect{};  // window space, where an input method puts its candidate window

  friend bool operator==(const TextInputConfig&, const TextInputConfig&) = default;
};

enum class MouseCursor { Basic, Click, Text, Forbidden };

}  // namespace tovela::ui
