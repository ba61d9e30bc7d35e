// The text-editing model of a one-line text field: a value (text and selection) and the
// editing operations people expect on a desktop, as pure functions of that value.
//
// Text is UTF-8. Offsets are byte offsets that always lie on a caret stop: the start of a
// code point that is not a combining mark (so a Persian letter and its fathatan, or a Latin
// letter and its accent, move and delete as one). Operations take any value and first
// clamp its selection onto caret stops, so a stale selection never splits a character.
//
// Directions are logical: Backward moves towards the start of the text. A right-to-left
// field maps the left arrow to Forward (see logicalDirection).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tovela/ui/text_direction.h"

namespace tovela::controls {

// `base` is where the selection started, `extent` where its moving end (the caret) is.
struct TextSelection {
  std::size_t base = 0;
  std::size_t extent = 0;

  static constexpr TextSelection collapsed(std::size_t offset) { return {offset, offset}; }
  constexpr std::size_t start() const { return base < extent ? base : extent; }
  constexpr std::size_t end() const { return base < extent ? extent : base; }
  constexpr bool isCollapsed() const { return base == extent; }
  friend constexpr bool operator==(TextSelection, TextSelection) = default;
};

struct TextEditingValue {
  std::string text{};
  TextSelection selection{};
  friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

enum class CaretMove { Backward, Forward, ToStart, ToEnd };
enum class SelectionMode { Move, Extend };

enum class VisualDirection { Left, Right };
// The logical move of an arrow key in a paragraph of the given direction.
CaretMove logicalDirection(VisualDirection arrow, ui::TextDirection paragraph);

namespace editing {

// The caret stop at or before `offset` (clamped to the text's length).
std::size_t caretStopAtOrBefore(std::string_view text, std::size_t offset);
std::size_t previousCaretStop(std::string_view text, std::size_t offset);
std::size_t nextCaretStop(std::string_view text, std::size_t offset);

// What a one-line field accepts of typed or pasted text: invalid UTF-8 becomes U+FFFD,
// line breaks and tabs become spaces, other control characters are dropped.
std::string sanitizeSingleLine(std::string_view text);

// The value with its selection clamped onto caret stops.
TextEditingValue normalized(TextEditingValue value);

TextEditingValue moveCaret(TextEditingValue value, CaretMove move, SelectionMode mode);
TextEditingValue selectAll(TextEditingValue value);
// Replaces the selection with `inserted` (sanitised) and puts the caret after it.
TextEditingValue insertText(TextEditingValue value, std::string_view inserted);
// Deletes the selection, or else the character before (after) the caret.
TextEditingValue deleteBackward(TextEditingValue value);
TextEditingValue deleteForward(TextEditingValue value);
std::string selectedText(const TextEditingValue& value);

// The number of caret stops in the text, i.e. the characters a mask shows.
std::size_t characterCount(std::string_view text);

// The direction of the first letter with a strong direction (Hebrew and Arabic script are
// right to left, Latin, Greek and Cyrillic left to right), or `fallback` when there is none.
ui::TextDirection firstStrongDirection(std::string_view text, ui::TextDirection fallback);

}  // namespace editing
}  // namespace tovela::controls
