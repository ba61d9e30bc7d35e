/*
 * Drives a TextField mounted in a test shell through taps, typed text, keys and controller calls,
 * then checks the shared TextEditingController and the last frame's display list. The fixture owns
 * one controller, and every mountField call hands it to the field, so a test can set text before
 * mounting, remount with new props, and read text and selection back. Each input helper pumps
 * after sending, so assertions see the frame that followed it. The draw-list helpers find text
 * runs and coloured fills by exact match. Persian cases mount under "fa" and check right-to-left
 * caret, selection and arrow behaviour.
 */
#include "tovela/controls/text_field.h"

#include "shell_fixture.h"
#include "tovela/controls/text.h"
#include "tovela/controls/theme_scope.h"

namespace tovela::controls {
namespace {

using testing::find::byType;
using ui::KeyModifiers;
using ui::LogicalKey;
using ui::TextDirection;

// Four letters of two UTF-8 bytes each, so kSalam.size() is 8; caret offsets in these tests are
// byte offsets, and one letter back from the end is 6.
const std::string kSalam = "\u0633\u0644\u0627\u0645";  // سلام

class TextFieldTest : public ShellTest {
 protected:
  // Disposes the controller that every mounted field was bound to, once the test body is done.
  ~TextFieldTest() override { controller.dispose(); }

  // Any controller in props is replaced by the fixture's own. The field is mounted with 20 px
  // padding inside a column under the given language, which decides the field's direction in the
  // Persian cases.
  void mountField(TextFieldProps props, const std::string& language = "en") {
    props.controller = controller;
    mount(ui::Padding({.padding = ui::EdgeInsets::all(20),
                       .child = ui::Column({.children = {TextField(std::move(props))}})}),
          language);
  }
  // Focuses by tapping wherever the field is laid out, then pumps so the focused frame is drawn.
  void focusField() {
    tester.tap(byType<TextField>());
    tester.pump();
  }
  void key(LogicalKey k, KeyModifiers m = KeyModifiers::None) {
    // Each key is followed by a pump, so the next check sees the frame it produced.
    tester.sendKey(k, m);
    tester.pump();
  }

  // The run of `text` in the last frame.
  ui::DrawText drawnRun(const std::string& text) const {
    // Returns the first run whose text matches exactly. On a miss it records a non-fatal failure
    // and returns a default run, so the test keeps going.
    for (const auto& command : tester.displayList().commands) {
      if (const auto* run = std::get_if<ui::DrawText>(&command); run && run->text == text) {
        return *run;
      }
    }
    ADD_FAILURE() << "no run of " << text;
    return {};
  }
  // The fills of `color` in the last frame.
  std::vector<ui::Rect> fillsOf(ui::Color color) const {
    // Fills are matched by exact colour, so look().caret or look().selection picks out the caret
    // bar or the selection highlight. An empty result means nothing of that colour was drawn.
    std::vector<ui::Rect> rects;
    for (const auto& command : tester.displayList().commands) {
      if (const auto* fill = std::get_if<ui::FillRect>(&command); fill && fill->color == color) {
        rects.push_back(fill->rect);
      }
    }
    return rects;
  }
  // Colours come from the theme in scope, so the checks follow whatever theme the shell mounts.
  const TextFieldLook& look() { return ThemeScope::of(*context).textField; }

  // Shared by every field a test mounts, so text and selection survive a remount.
  TextEditingController controller;
};

TEST_F(TextFieldTest, TypingInsertsLatinAndPersianAtTheCaret) {
  mountField({.label = "Email"});
  focusField();
  tester.typeText("ab");
  key(LogicalKey::ArrowLeft);
  tester.typeText(kSalam);
  tester.pump();
  EXPECT_EQ(controller.text(), "a" + kSalam + "b");
  // After "ab" and one ArrowLeft the caret is at 1, between a and b. The Persian text is inserted
  // there, and the caret ends after it at 1 + 8 = 9.
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(1 + kSalam.size()));
  EXPECT_TRUE(drawn("a" + kSalam + "b"));
}

TEST_F(TextFieldTest, CaretSelectionAndTapsInAPersianWordUseTheWholeWordsShaping) {
  const std::string word = "\u062E\u0627\u0646\u0648\u0627\u062F\u0647";  // خانواده
  controller.setText(word);
  mountField({.label = "Family"}, "fa");
  focusField();
  // The first frame's run supplies the font, so the measurer below shapes the word exactly as the
  // field drew it.
  const ui::DrawText first = drawnRun(word);
  const ui::TextStyle style{
      .fontFamily = first.fontFamily, .fontSize = first.fontSize, .weight = first.weight};
  auto& measurer = tester.platform().measurer();
  // Where the letters meet in the whole word, from its right edge.
  const std::vector<float> meets = measurer.caretOffsets(word, style, TextDirection::RightToLeft);
  // Seven letters give eight caret positions, from before the first letter to after the last.
  ASSERT_EQ(meets.size(), 8u);
  // Where that is in the last frame (the field shifts its text to keep the caret in view).
  const auto xOf = [&](std::size_t letters) {
    const ui::DrawText run = drawnRun(word);
    // meets count from the run's right edge, so the caret sits that far left of origin.x + width.
    // The run is looked up again on each call because the field may shift it.
    return run.origin.x + run.width - meets[letters];
  };

  bool aPrefixIsWider = false;
  std::size_t offset = 0;
  // Walks every caret stop: `letters` counts the letters before the caret, and `offset` is the
  // matching byte offset, advanced by nextCaretStop.
  for (std::size_t letters = 0; letters <= 7; ++letters) {
    SCOPED_TRACE(letters);
    controller.setSelection(TextSelection::collapsed(offset));
    tester.pump();
    const std::vector<ui::Rect> carets = fillsOf(look().caret);
    ASSERT_EQ(carets.size(), 1u);
    // The single caret fill must be centred on the whole word's meet point.
    EXPECT_FLOAT_EQ(carets[0].center().x, xOf(letters));

    // The caret is first moved to the far end: the end when offset is 0, otherwise the start. The
    // tap below then has to move it, so a tap that changes nothing cannot pass.
    controller.setSelection(TextSelection::collapsed(offset == 0 ? word.size() : 0));
    tester.pump();
    tester.tapAt({xOf(letters), first.origin.y + first.height / 2});
    tester.pump();
    EXPECT_EQ(controller.selection(), TextSelection::collapsed(offset)) << "a tap at the meet";

    const float prefix =
        measurer.measure(word.substr(0, offset), style, TextDirection::RightToLeft).width;
    // Records whether any prefix, shaped on its own, is wider than the same letters inside the
    // word. Without such a prefix, the checks above could not tell the two measurements apart.
    if (prefix > meets[letters]) aPrefixIsWider = true;
    offset = editing::nextCaretStop(word, offset);
  }
  EXPECT_TRUE(aPrefixIsWider) << "the prefixes must shape otherwise than the word";

  // Base 0 and extent 6 in bytes, which is three two-byte letters.
  controller.setSelection({0, 6});  // the first three letters, خان
  tester.pump();
  const std::vector<ui::Rect> selections = fillsOf(look().selection);
  ASSERT_EQ(selections.size(), 1u);
  // In right-to-left text the first letters sit on the right, so the highlight runs from the third
  // meet on its left to the right edge at xOf(0).
  EXPECT_FLOAT_EQ(selections[0].x, xOf(3));
  EXPECT_FLOAT_EQ(selections[0].right(), xOf(0));
}

TEST_F(TextFieldTest, EditingKeys) {
  mountField({.label = "Name"});
  focusField();
  tester.typeText("hello");
  key(LogicalKey::Home);
  // Home then Delete removes the first character, so "hello" becomes "ello".
  key(LogicalKey::Delete);
  EXPECT_EQ(controller.text(), "ello");
  key(LogicalKey::End);
  key(LogicalKey::Backspace);
  EXPECT_EQ(controller.text(), "ell");
  // Shift+ArrowLeft moves only the extent, from 3 to 2 and then to 1, while the base stays at 3;
  // the selection is "ll".
  key(LogicalKey::ArrowLeft, KeyModifiers::Shift);
  key(LogicalKey::ArrowLeft, KeyModifiers::Shift);
  EXPECT_EQ(controller.selection(), (TextSelection{3, 1}));
  // Typing replaces the selection: "e" + "ip" gives "eip".
  tester.typeText("ip");
  tester.pump();
  EXPECT_EQ(controller.text(), "eip");
  key(LogicalKey::A, KeyModifiers::Control);
  // Ctrl+A selects everything, so a single Backspace empties the field.
  key(LogicalKey::Backspace);
  EXPECT_EQ(controller.text(), "");
}

TEST_F(TextFieldTest, ArrowsFollowTheVisualOrderOfTheText) {
  struct Case {
    const char* language;
    std::string text;
    LogicalKey arrow;
    std::size_t caretAfter;  // the caret starts at the end
  };
  // Every case starts with the caret at the end. In "fa" with Persian text, ArrowRight moves back
  // one two-byte letter from 8 to 6, and ArrowLeft stays at 8. Latin text in a Persian field moves
  // as in English, so the direction comes from the text, not from the field's language.
  const Case cases[] = {
      {"en", "abc", LogicalKey::ArrowLeft, 2},
      {"en", "abc", LogicalKey::ArrowRight, 3},
      {"fa", kSalam, LogicalKey::ArrowRight, 6},  // right is backwards in Persian
      {"fa", kSalam, LogicalKey::ArrowLeft, 8},
      {"fa", "abc", LogicalKey::ArrowLeft, 2},  // Latin text in a Persian field
  };
  for (const auto& c : cases) {
    // The text is set before each remount, and the remounted field shows the controller's text.
    controller.setText(c.text);
    mountField({.label = "Field"}, c.language);
    focusField();
    // End gives every case the same logical starting place.
    key(LogicalKey::End);
    key(c.arrow);
    EXPECT_EQ(controller.selection(), TextSelection::collapsed(c.caretAfter))
        << c.language << " " << c.text;
  }
}

TEST_F(TextFieldTest, ClipboardRoundTrip) {
  mountField({.label = "Code"});
  focusField();
  tester.typeText("TVL-ABC");
  tester.pump();
  key(LogicalKey::A, KeyModifiers::Control);
  // Select all, then copy: the clipboard now holds "TVL-ABC".
  key(LogicalKey::C, KeyModifiers::Control);
  EXPECT_EQ(clipboard.text(), "TVL-ABC");
  key(LogicalKey::End);
  // Pasting at the end appends the copy, which doubles the text.
  key(LogicalKey::V, KeyModifiers::Control);
  EXPECT_EQ(controller.text(), "TVL-ABCTVL-ABC");
  key(LogicalKey::A, KeyModifiers::Control);
  // Cut removes the whole selection and puts it on the clipboard.
  key(LogicalKey::X, KeyModifiers::Control);
  EXPECT_EQ(controller.text(), "");
  EXPECT_EQ(clipboard.text(), "TVL-ABCTVL-ABC");
  clipboard.setText("line one\nline two");
  // Pasting two lines turns the line break into a space, since the field holds one line.
  key(LogicalKey::V, KeyModifiers::Control);
  EXPECT_EQ(controller.text(), "line one line two") << "one line only";
}

TEST_F(TextFieldTest, AMaskedFieldShowsDotsAndKeepsItsTextOffTheClipboard) {
  mountField({.label = "Password", .obscuring = ui::TextObscuring::Obscured});
  focusField();
  tester.typeText("secret");
  tester.pump();
  EXPECT_EQ(controller.text(), "secret");
  // Six dots are drawn for six typed characters, and no drawn string contains the real text.
  EXPECT_TRUE(drawn("\u2022\u2022\u2022\u2022\u2022\u2022"));
  for (const auto& text : drawnTexts()) EXPECT_EQ(text.find("secret"), std::string::npos);

  // A known clipboard value shows whether copy, cut or Ctrl+Insert wrote to it.
  clipboard.setText("before");
  key(LogicalKey::A, KeyModifiers::Control);
  key(LogicalKey::C, KeyModifiers::Control);
  key(LogicalKey::X, KeyModifiers::Control);
  key(LogicalKey::Insert, KeyModifiers::Control);
  EXPECT_EQ(clipboard.text(), "before");
  EXPECT_EQ(controller.text(), "secret") << "cut does nothing while masked";
  // The Ctrl+A selection still covers all of "secret", so the paste replaces it with "before".
  key(LogicalKey::V, KeyModifiers::Control);
  EXPECT_EQ(controller.text(), "before") << "pasting into a masked field still works";
}

TEST_F(TextFieldTest, TheFocusedFieldHandsItsHintsToThePlatformTextInput) {
  mountField({.label = "Code",
              .obscuring = ui::TextObscuring::Obscured,
              .keyboardType = ui::KeyboardType::EmailAddress,
              .capitalization = ui::TextCapitalization::Characters});
  // No text input session exists before focus. Focusing opens one that carries the field's
  // keyboard type, capitalization and obscuring.
  EXPECT_FALSE(tester.platform().textInput());
  focusField();
  const auto& input = tester.platform().textInput();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->keyboardType, ui::KeyboardType::EmailAddress);
  EXPECT_EQ(input->capitalization, ui::TextCapitalization::Characters);
  EXPECT_EQ(input->obscuring, ui::TextObscuring::Obscured);
}

TEST_F(TextFieldTest, EnterStartsNothingUnlessTheFieldHasAnAction) {
  mountField({.label = "Name"});
  focusField();
  tester.typeText("x");
  // Without onSubmitted, Enter neither submits nor inserts a line break.
  key(LogicalKey::Enter);
  EXPECT_EQ(controller.text(), "x");

  std::string submitted;
  // The remount keeps the controller's "x". Enter is sent without another tap, so the test relies
  // on the field keeping focus across the remount.
  mountField({.label = "Name", .onSubmitted = [&](const std::string& t) { submitted = t; }});
  key(LogicalKey::Enter);
  EXPECT_EQ(submitted, "x");
}

TEST_F(TextFieldTest, LabelSitsInsideUntilFocusedThenTheHintShows) {
  mountField({.label = "Family name", .hint = "e.g. Norvani Family"});
  EXPECT_TRUE(drawn("Family name"));
  EXPECT_FALSE(drawn("e.g. Norvani Family"));
  // The resting label height is kept to compare against the floated label once the field is
  // focused.
  const float restingSize = tester.rectOf(testing::find::text("Family name")).height;
  focusField();
  EXPECT_LT(tester.rectOf(testing::find::text("Family name")).height, restingSize)
      << "the label floats above the text, smaller";
  EXPECT_TRUE(drawn("e.g. Norvani Family"));
  // One typed character is enough to hide the hint.
  tester.typeText("N");
  tester.pump();
  EXPECT_FALSE(drawn("e.g. Norvani Family"));
}

TEST_F(TextFieldTest, ChangesMadeByTheOwnerShowAtTheNextFrame) {
  mountField({.label = "Code"});
  // Text set on the controller, with no input event, appears after one pump; clear() removes it
  // the same way.
  controller.setText("TVL-XYZ");
  tester.pump();
  EXPECT_TRUE(drawn("TVL-XYZ"));
  controller.clear();
  tester.pump();
  EXPECT_FALSE(drawn("TVL-XYZ"));
}

TEST_F(TextFieldTest, ARightToLeftFieldPutsItsLeadingIconOnTheRight) {
  for (const char* language : {"en", "fa"}) {
    mountField({.label = "Email", .leadingIcon = icons::mail}, language);
    const ui::Rect field = tester.rectOf(byType<TextField>());
    const ui::Rect icon = tester.rectOf(byType<Icon>());
    // Under "fa" the icon starts right of the field's centre; under "en" it starts left of it.
    if (std::string(language) == "fa") {
      EXPECT_GT(icon.x, field.center().x);
    } else {
      EXPECT_LT(icon.x, field.center().x);
    }
  }
}

TEST_F(TextFieldTest, APressPutsTheCaretWhereThePointerIs) {
  mountField({.label = "Name"});
  controller.setText("abcdef");
  focusField();
  // Headless text advances 8 px per character at 16 px; find the line by the drawn run.
  const ui::DrawText* run = nullptr;
  for (const auto& command : tester.displayList().commands) {
    // The loop keeps the last matching run, since it never breaks early.
    if (const auto* t = std::get_if<ui::DrawText>(&command); t && t->text == "abcdef") run = t;
  }
  ASSERT_NE(run, nullptr);
  // Two characters at 8 px each end at 16 px. One pixel past that is inside "c" but near its
  // leading edge, and the test expects the caret at offset 2.
  tester.tapAt({run->origin.x + 2 * 8 + 1, run->origin.y + 5});
  tester.pump();
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(2));
}

}  // namespace
}  // namespace tovela::controls
