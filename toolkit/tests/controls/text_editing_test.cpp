/*
 * Pins down the pure editing functions and TextEditingController. Offsets are byte positions into
 * UTF-8 text, and caret stops land only on character boundaries. Combining marks and the
 * zero-width non-joiner stay with the letter before them. Arrow keys map to logical moves by
 * paragraph direction. Moves, inserts and deletes each return a new value carrying its own
 * selection. The controller notifies only on real changes, shares one state among its copies and
 * aborts on any use after dispose.
 */
#include "tovela/controls/text_editing.h"

#include <gtest/gtest.h>

#include "tovela/controls/text_editing_controller.h"

namespace tovela::controls {
namespace {

using editing::deleteBackward;
using editing::deleteForward;
using editing::insertText;
using editing::moveCaret;

// Builds a value whose selection is collapsed at a byte offset, which is not a character index.
TextEditingValue at(std::string text, std::size_t caret) {
  return {std::move(text), TextSelection::collapsed(caret)};
}

// Persian: "سلام" is four two-byte letters; "ً" (fathatan) is a mark on the letter before.
const std::string kSalam = "\u0633\u0644\u0627\u0645";
// Ten bytes: three letters, then the alef at bytes 6 to 7 and its fathatan at 8 to 9. So 6 to 10
// spans a single character, and characterCount gives 4.
const std::string kLotfan = "\u0644\u0637\u0641\u0627\u064B";  // لطفاً

// From each offset, the next and previous stops must be character boundaries. At the ends the
// caret stays put, as "abc" from 3 gives next 3 and from 0 gives previous 0.
TEST(TextEditing, CaretStopsSkipMarksAndNeverSplitACodePoint) {
  struct Case {
    std::string text;
    std::size_t from;
    std::size_t next;
    std::size_t previous;
  };
  // Example widths: "e" plus U+0301 is 1 + 2 = 3 bytes, and the keheh plus the non-joiner is 2 + 3
  // = 5. In kSalam, offset 3 counts as stop 2, so previous goes to 0 and next to 4.
  const Case cases[] = {
      {"abc", 1, 2, 0},
      {"abc", 3, 3, 2},
      {"abc", 0, 1, 0},
      {kSalam, 2, 4, 0},
      {kSalam, 3, 4, 0},                // inside a letter: taken as the stop before it
      {kLotfan, 6, 10, 4},              // the alef and its fathatan are one character
      {"e\u0301x", 0, 3, 0},            // e + combining acute
      {"\u06A9\u200C\u0647", 0, 5, 0},  // the zero-width non-joiner sticks to the letter before
      {"a\xFF"
       "b",
       1, 2, 0},  // an invalid byte is a character of its own
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editing::nextCaretStop(c.text, c.from), c.next) << c.text << " from " << c.from;
    EXPECT_EQ(editing::previousCaretStop(c.text, c.from), c.previous)
        << c.text << " from " << c.from;
  }
}

// In right-to-left text the visual arrows swap, so Left moves forward through the text and Right
// moves backward.
TEST(TextEditing, ArrowKeysMoveLogicallyByParagraphDirection) {
  using ui::TextDirection;
  EXPECT_EQ(logicalDirection(VisualDirection::Left, TextDirection::LeftToRight),
            CaretMove::Backward);
  EXPECT_EQ(logicalDirection(VisualDirection::Right, TextDirection::LeftToRight),
            CaretMove::Forward);
  EXPECT_EQ(logicalDirection(VisualDirection::Left, TextDirection::RightToLeft),
            CaretMove::Forward);
  EXPECT_EQ(logicalDirection(VisualDirection::Right, TextDirection::RightToLeft),
            CaretMove::Backward);
}

// A selection is written as {first, second}, and the second offset is the one Extend moves. So {2,
// 2} shifted backward becomes {2, 1} and keeps 2 as the anchor.
TEST(TextEditing, CaretMovementAndSelection) {
  struct Case {
    const char* name;
    TextEditingValue before;
    CaretMove move;
    SelectionMode mode;
    TextSelection after;
  };
  // A plain move over a selection collapses it to its smaller offset when going backward and its
  // larger when going forward, whichever end comes first. A stale offset of 9 in "hi" is clamped
  // to 2 and then moved back to 1.
  const Case cases[] = {
      {"forward", at("hello", 2), CaretMove::Forward, SelectionMode::Move, {3, 3}},
      {"backward", at("hello", 2), CaretMove::Backward, SelectionMode::Move, {1, 1}},
      {"backward at start stays", at("hello", 0), CaretMove::Backward, SelectionMode::Move, {0, 0}},
      {"forward at end stays", at("hello", 5), CaretMove::Forward, SelectionMode::Move, {5, 5}},
      {"home", at("hello", 3), CaretMove::ToStart, SelectionMode::Move, {0, 0}},
      {"end", at("hello", 1), CaretMove::ToEnd, SelectionMode::Move, {5, 5}},
      {"shift+forward grows", {"hello", {1, 2}}, CaretMove::Forward, SelectionMode::Extend, {1, 3}},
      {"shift+backward shrinks",
       {"hello", {1, 3}},
       CaretMove::Backward,
       SelectionMode::Extend,
       {1, 2}},
      {"shift+backward past base",
       {"hello", {2, 2}},
       CaretMove::Backward,
       SelectionMode::Extend,
       {2, 1}},
      {"shift+home", at("hello", 3), CaretMove::ToStart, SelectionMode::Extend, {3, 0}},
      {"shift+end", at("hello", 3), CaretMove::ToEnd, SelectionMode::Extend, {3, 5}},
      {"arrow collapses selection to its start",
       {"hello", {4, 1}},
       CaretMove::Backward,
       SelectionMode::Move,
       {1, 1}},
      {"arrow collapses selection to its end",
       {"hello", {4, 1}},
       CaretMove::Forward,
       SelectionMode::Move,
       {4, 4}},
      {"persian forward by letter", at(kSalam, 0), CaretMove::Forward, SelectionMode::Move, {2, 2}},
      {"stale offset clamped", at("hi", 9), CaretMove::Backward, SelectionMode::Move, {1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(moveCaret(c.before, c.move, c.mode).selection, c.after) << c.name;
  }
}

// Worked numbers: replacing bytes 1 to 4 of "a123d" with "bc" leaves the caret at 3. Inserting
// kSalam at 1 puts it at 1 + 8 = 9. "\r\n" collapses to one space. A lone 0xC3 byte becomes
// U+FFFD, three bytes, with the caret at 3.
TEST(TextEditing, InsertingAndDeleting) {
  struct Case {
    const char* name;
    TextEditingValue result;
    TextEditingValue expected;
  };
  // Backspace at 10 in kLotfan removes the alef and its mark together, back to byte 6. Forward
  // delete at 2 in kSalam removes the two-byte second letter and leaves the caret at 2.
  const Case cases[] = {
      {"insert at caret", insertText(at("ac", 1), "b"), at("abc", 2)},
      {"insert replaces selection", insertText({"a123d", {1, 4}}, "bc"), at("abcd", 3)},
      {"insert persian into latin", insertText(at("ab", 1), kSalam), at("a" + kSalam + "b", 9)},
      {"pasted line breaks become spaces", insertText(at("", 0), "a\r\nb\nc\td"), at("a b c d", 7)},
      {"control characters dropped",
       insertText(at("", 0), std::string("a\x01\x7F"
                                         "b")),
       at("ab", 2)},
      {"invalid utf-8 replaced", insertText(at("", 0), "\xC3"), at("\uFFFD", 3)},
      {"backspace", deleteBackward(at("abc", 2)), at("ac", 1)},
      {"backspace at start", deleteBackward(at("abc", 0)), at("abc", 0)},
      {"backspace deletes selection", deleteBackward({"abcd", {3, 1}}), at("ad", 1)},
      {"backspace removes letter with its mark", deleteBackward(at(kLotfan, 10)),
       at("\u0644\u0637\u0641", 6)},
      {"delete", deleteForward(at("abc", 1)), at("ac", 1)},
      {"delete at end", deleteForward(at("abc", 3)), at("abc", 3)},
      {"delete deletes selection", deleteForward({"abcd", {1, 3}}), at("ad", 1)},
      {"delete persian letter", deleteForward(at(kSalam, 2)), at("\u0633\u0627\u0645", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

// selectedText reads between the smaller and larger offsets, so the reversed {4, 1} gives bytes 1
// to 4, "ove".
TEST(TextEditing, SelectAllAndSelectedText) {
  const TextEditingValue all = editing::selectAll(at("Tovela", 2));
  EXPECT_EQ(all.selection, (TextSelection{0, 6}));
  EXPECT_EQ(editing::selectedText(all), "Tovela");
  EXPECT_EQ(editing::selectedText({"Tovela", {4, 1}}), "ove");
  EXPECT_EQ(editing::characterCount(kLotfan), 4u);
  EXPECT_EQ(editing::characterCount(""), 0u);
}

// A new controller puts the caret at the end of its text. Setting the same text does not notify.
// Clamping {0, 99} to {0, 3} is a change and notifies once, and so does clear. After
// removeListener no further calls arrive.
TEST(TextEditingController, NotifiesListenersOnlyOnChangeAndClampsSelection) {
  TextEditingController controller("abc");
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(3));
  int calls = 0;
  const auto id = controller.addListener([&] { ++calls; });
  controller.setText("abc");  // unchanged value
  EXPECT_EQ(calls, 0);
  controller.setSelection({0, 99});
  EXPECT_EQ(controller.selection(), (TextSelection{0, 3}));
  EXPECT_EQ(calls, 1);
  controller.clear();
  EXPECT_EQ(controller.text(), "");
  EXPECT_EQ(calls, 2);
  controller.removeListener(id);
  controller.setText("x");
  EXPECT_EQ(calls, 2);
}

// A copy is a handle on the same controller: text and listeners are shared, and the two compare
// equal. Disposing through one handle disposes both, yet removing a listener afterwards must still
// be accepted.
TEST(TextEditingController, CopiesShareOneControllerAndDisposeDropsListeners) {
  TextEditingController owner;
  TextEditingController fieldCopy = owner;
  int calls = 0;
  const auto id = fieldCopy.addListener([&] { ++calls; });
  owner.setText("shared");
  EXPECT_EQ(fieldCopy.text(), "shared");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(owner, fieldCopy);
  owner.dispose();
  EXPECT_TRUE(fieldCopy.isDisposed());
  fieldCopy.removeListener(id);  // a field unsubscribing after its owner went away is fine
}

// The first listener removes the second in the middle of notifying, so the second must not run
// even though it was registered when the notification started.
TEST(TextEditingController, AListenerRemovedByAnEarlierListenerIsNotCalled) {
  TextEditingController controller;
  int secondCalls = 0;
  TextEditingController::ListenerId second = 0;
  controller.addListener([&] { controller.removeListener(second); });
  second = controller.addListener([&] { ++secondCalls; });
  controller.setText("x");
  EXPECT_EQ(secondCalls, 0);
}

// Any use after dispose aborts the process with a message containing "used after dispose".
TEST(TextEditingControllerDeathTest, UseAfterDisposeStops) {
  TextEditingController controller;
  controller.dispose();
  EXPECT_DEATH(controller.setText("x"), "used after dispose");
}

}  // namespace
}  // namespace tovela::controls
