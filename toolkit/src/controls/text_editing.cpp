/*
 * Pure functions over TextEditingValue that keep a single-line editor's caret on character
 * boundaries in UTF-8 text. isCaretStop defines those boundaries: both ends of the text, plus each
 * byte offset that starts a code point which does not extend the one before it. The caret-stop
 * walkers build on isCaretStop, and the editing operations normalize the selection down to stops
 * before they move, delete or replace. Inserted text is flattened to one line.
 * firstStrongDirection picks a run direction from the first letter it recognizes.
 */
#include "tovela/controls/text_editing.h"
#include "tovela/text/utf8.h"

#include <algorithm>
#include <cstdint>

namespace tovela::controls {
namespace {

using text::appendUtf8;
using text::DecodedCodePoint;
using text::decodeUtf8;

// Code points that never start a character of their own: combining marks of the Latin,
// Hebrew and Arabic scripts, the zero-width (non-)joiners and variation selectors, which
// all extend the character before them.
bool extendsPrevious(char32_t cp) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
      {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
      {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x08D3, 0x08FF},
      {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200C, 0x200D}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
      {0xFE20, 0xFE2F},
  };
  return std::any_of(std::begin(kRanges), std::end(kRanges),
                     [cp](const Range& r) { return cp >= r.first && cp <= r.last; });
}

bool isContinuationByte(std::string_view text, std::size_t i) {
  // True for bytes of the form 10xxxxxx, which can only continue a multi-byte sequence.
  return (static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80;
}

// A continuation byte starts a code point of its own (an invalid one) unless a sequence
// that began before it covers it: a well-formed one, or the maximal subpart of an
// ill-formed one, which decodes as one U+FFFD.
bool isCodePointStart(std::string_view text, std::size_t i) {
  if (!isContinuationByte(text, i)) return true;
  // Walks back at most three bytes to the nearest non-continuation byte. If the sequence decoded
  // from there is longer than the distance back, then i lies inside it.
  for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
    // Example: with a two-byte sequence at offsets 0 and 1, i = 1 finds a lead byte at 0 that
    // decodes with length 2, which is more than back = 1, so offset 1 is not a start.
    if (!isContinuationByte(text, i - back)) return decodeUtf8(text, i - back).length <= back;
  }
  // Three continuation bytes in a row before i, or only continuation bytes back to offset 0, leave
  // no sequence that could cover i.
  return true;
}

bool isCaretStop(std::string_view text, std::size_t i) {
  // Both ends are always stops, and that is what makes the backward and forward scans terminate.
  if (i == 0 || i >= text.size()) return true;
  if (!isCodePointStart(text, i)) return false;
  // A letter followed by a code point in 0x0300–0x036F has a stop before the letter and none
  // between the two.
  return !extendsPrevious(decodeUtf8(text, i).codePoint);
}

TextEditingValue replaceSelection(TextEditingValue value, std::string_view replacement) {
  // Normalizing first makes the replaced byte range begin and end on caret stops. For the text
  // hello with start() 1 and end() 4, replacing with XY gives hXYo and puts the caret at 3.
  value = editing::normalized(std::move(value));
  const std::size_t start = value.selection.start();
  value.text.replace(start, value.selection.end() - start, replacement);
  // The caret lands after the inserted bytes; the offset counts bytes, not characters.
  value.selection = TextSelection::collapsed(start + replacement.size());
  return value;
}

}  // namespace

CaretMove logicalDirection(VisualDirection arrow, ui::TextDirection paragraph) {
  // Left means backward in left-to-right text and forward in right-to-left text; Right is the
  // reverse.
  const bool towardsStart =
      (arrow == VisualDirection::Left) == (paragraph == ui::TextDirection::LeftToRight);
  return towardsStart ? CaretMove::Backward : CaretMove::Forward;
}

namespace editing {

std::size_t caretStopAtOrBefore(std::string_view text, std::size_t offset) {
  // Clamping means an offset past the end snaps to the end. An offset inside a multi-byte code
  // point, or just after a combining mark, steps back to the start of its character.
  offset = std::min(offset, text.size());
  while (!isCaretStop(text, offset)) --offset;
  return offset;
}

std::size_t previousCaretStop(std::string_view text, std::size_t offset) {
  // Snapping first treats a mid-character offset as that character's start, so the result is the
  // stop before that start; 0 stays 0.
  offset = caretStopAtOrBefore(text, offset);
  if (offset == 0) return 0;
  return caretStopAtOrBefore(text, offset - 1);
}

std::size_t nextCaretStop(std::string_view text, std::size_t offset) {
  offset = caretStopAtOrBefore(text, offset);
  if (offset >= text.size()) return text.size();
  // The end is always a stop, so the forward scan stops at text.size() at the latest.
  ++offset;
  while (!isCaretStop(text, offset)) ++offset;
  return offset;
}

std::string sanitizeSingleLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const DecodedCodePoint d = decodeUtf8(text, i);
    // Checks the raw next byte, so a CR LF pair yields one space: the CR is skipped here and the
    // LF is mapped below.
    const bool crlf = d.codePoint == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    i += d.length;
    if (crlf) continue;  // the '\n' that follows becomes the one space
    const char32_t cp = d.codePoint;
    // Line breaks, line and paragraph separators and tab become spaces, while other C0 controls,
    // DEL and C1 controls are dropped; a CR LF b TAB c becomes a space b space c.
    if (cp == '\n' || cp == '\r' || cp == '\t' || cp == 0x2028 || cp == 0x2029) {
      out += ' ';
    } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      continue;
    } else {
      appendUtf8(out, cp);
    }
  }
  return out;
}

TextEditingValue normalized(TextEditingValue value) {
  // Each end is snapped on its own, so base may still be greater than extent.
  value.selection.base = caretStopAtOrBefore(value.text, value.selection.base);
  value.selection.extent = caretStopAtOrBefore(value.text, value.selection.extent);
  return value;
}

TextEditingValue moveCaret(TextEditingValue value, CaretMove move, SelectionMode mode) {
  value = normalized(std::move(value));
  TextSelection& s = value.selection;
  std::size_t target = 0;
  switch (move) {
    case CaretMove::ToStart:
      target = 0;
      break;
    case CaretMove::ToEnd:
      target = value.text.size();
      break;
    case CaretMove::Backward:
      // Without Shift, the first arrow press only collapses a selection onto its edge.
      target = mode == SelectionMode::Move && !s.isCollapsed()
                   ? s.start()
                   : previousCaretStop(value.text, s.extent);
      break;
    case CaretMove::Forward:
      target = mode == SelectionMode::Move && !s.isCollapsed()
                   ? s.end()
                   : nextCaretStop(value.text, s.extent);
      break;
  }
  // Extend keeps base and moves only extent, so Shift with Home selects from the anchor to offset
  // 0; Move collapses onto the target.
  s = mode == SelectionMode::Extend ? TextSelection{s.base, target}
                                    : TextSelection::collapsed(target);
  return value;
}

TextEditingValue selectAll(TextEditingValue value) {
  value.selection = {0, value.text.size()};
  return value;
}

TextEditingValue insertText(TextEditingValue value, std::string_view inserted) {
  return replaceSelection(std::move(value), sanitizeSingleLine(inserted));
}

TextEditingValue deleteBackward(TextEditingValue value) {
  value = normalized(std::move(value));
  if (value.selection.isCollapsed()) {
    // A collapsed caret becomes a range from the previous stop to the caret, and replaceSelection
    // deletes that range; at offset 0 the range is empty and the text stays unchanged.
    value.selection.base = previousCaretStop(value.text, value.selection.extent);
  }
  return replaceSelection(std::move(value), {});
}

TextEditingValue deleteForward(TextEditingValue value) {
  value = normalized(std::move(value));
  if (value.selection.isCollapsed()) {
    // Mirrors deleteBackward towards the next stop; at the end of the text nothing is removed.
    value.selection.base = nextCaretStop(value.text, value.selection.extent);
  }
  return replaceSelection(std::move(value), {});
}

std::string selectedText(const TextEditingValue& value) {
  const TextEditingValue v = normalized(value);
  return v.text.substr(v.selection.start(), v.selection.end() - v.selection.start());
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  // Counts the caret stops before the end, so a letter with a combining mark counts once and empty
  // text gives 0.
  for (std::size_t i = 0; i < text.size(); i = nextCaretStop(text, i)) ++count;
  return count;
}

ui::TextDirection firstStrongDirection(std::string_view text, ui::TextDirection fallback) {
  for (std::size_t i = 0; i < text.size();) {
    const DecodedCodePoint d = decodeUtf8(text, i);
    i += d.length;
    const char32_t cp = d.codePoint;
    const bool rtl = (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) ||
                     (cp >= 0xFE70 && cp <= 0xFEFF);
    if (rtl) return ui::TextDirection::RightToLeft;
    const bool ltr = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') ||
                     (cp >= 0x00C0 && cp <= 0x02AF && cp != 0x00D7 && cp != 0x00F7) ||
                     (cp >= 0x0370 && cp <= 0x058F);
    if (ltr) return ui::TextDirection::LeftToRight;
  }
  // Reached when no code point falls in either set, as in text of only digits, spaces and
  // punctuation.
  return fallback;
}

}  // namespace editing
}  // namespace tovela::controls
