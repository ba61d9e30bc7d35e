// A sign-in screen made only of the standard controls, built in both reading directions.
#include <chrono>

#include "shell_fixture.h"
#include "tovela/controls/controls.h"

namespace tovela::controls {
namespace {

using namespace std::chrono_literals;
using testing::find::byType;
using testing::find::text;

// A stateful view with no props, since all its data lives in SampleScreenState.
class SampleScreen : public ui::StatefulView {
 public:
  std::shared_ptr<ui::StateBase> createState() const override;
};

class SampleScreenState : public ui::State<SampleScreen> {
 public:
  // TextField gets copies of these controllers, and copies share one controller. So the text typed
  // into the fields shows up here, and disposing here releases it for all of them.
  void dispose() override {
    email.dispose();
    password.dispose();
  }

  ui::AnyView build(ui::BuildContext& context) override {
    const Theme& theme = ThemeScope::of(context);
    // Builds one language chip: the primary fill with white text when selected, transparent with
    // onSurface text otherwise. The label is captured by value, so each chip writes its own label
    // into chosen.
    const auto languageButton = [&](std::string label, bool selected) {
      return PressRipple({.onTap = [this, label] { chosen = label; },
                          .radii = ui::CornerRadii::all(12),
                          .child = AnimatedFillBox(
                              {.fill = selected ? theme.colors.primary : ui::Color::fromArgb(0),
                               .radius = 12,
                               .padding = ui::EdgeInsets::symmetric(14, 8),
                               .child = Text({.text = label,
                                              .weight = ui::FontWeight::Bold,
                                              .color = selected ? ui::Color::fromRgb(0xFFFFFF)
                                                                : theme.colors.onSurface})})});
    };
    // A card styled from the theme's card settings holds both fields and both buttons, stretched
    // across with 12 between them. While busy, both buttons get an empty std::function, and the
    // test below expects Register to report itself disabled. Login's label also gives way to a
    // small white spinner.
    ui::AnyView form = DecoratedBox(
        {.color = theme.card.color,
         .radius = theme.card.radius,
         .shadow = BoxShadow{theme.card.shadowColor, {0, 6}, 18, 0},
         .padding = ui::EdgeInsets::all(20),
         .child = ui::Column(
             {.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
              .mainAxisSize = ui::MainAxisSize::Min,
              .spacing = 12,
              .children = {
                  TextField({.controller = email,
                             .label = "Email",
                             .leadingIcon = icons::mail,
                             .keyboardType = ui::KeyboardType::EmailAddress,
                             .key = ui::Key("email")}),
                  TextField({.controller = password,
                             .label = "Password",
                             .leadingIcon = icons::lock,
                             .trailing = IconButton(
                                 {.icon = hidden ? icons::visibility : icons::visibilityOff,
                                  .onPressed = [this] { setState([&] { hidden = !hidden; }); }}),
                             .obscuring =
                                 hidden ? ui::TextObscuring::Obscured : ui::TextObscuring::Visible,
                             .key = ui::Key("password")}),
                  FilledButton(
                      {.onPressed = busy ? std::function<void()>()
                                         : [this] { setState([&] { busy = true; }); },
                       .child = busy ? ui::AnyView(Spinner({.color = ui::Color::fromRgb(0xFFFFFF),
                                                            .size = 18,
                                                            .strokeWidth = 2}))
                                     : ui::AnyView(Text("Login"))}),
                  OutlinedButton({.onPressed = busy ? std::function<void()>() : [] {},
                                  .child = Text("Register")}),
              }})});
    // The page body scrolls, is centred and at most 460 wide, and stacks the logo, the title, the
    // form card and the row of language chips.
    return Page(
        {.appBar = AppBarProps{.title = Text("Tovela Home"),
                               .actions = {IconButton({.icon = icons::language,
                                                       .onPressed = [] {},
                                                       .tooltip = "Change language"})}},
         .body = ui::ScrollView(ui::Center(ui::ConstrainedBox(
             {.constraints = {.maxWidth = 460},
              .child = ui::Padding(
                  {.padding = ui::EdgeInsets::all(16),
                   .child = ui::Column(
                       {.mainAxisSize = ui::MainAxisSize::Min,
                        .spacing = 16,
                        .children = {
                            Image({.asset = "assets/images/logo.png", .width = 72, .height = 72}),
                            Text({.text = "Tovela",
                                  .fontSize = 28,
                                  .weight = ui::FontWeight::Bold,
                                  .color = theme.colors.primary}),
                            form,
                            ui::Row({.mainAxisSize = ui::MainAxisSize::Min,
                                     .children = {languageButton("English", chosen == "English"),
                                                  languageButton("فارسی", chosen == "فارسی")}}),
                        }})})})))});
  }

  TextEditingController email;
  TextEditingController password;
  // Starts true, so the password starts obscured and the eye shows the visibilityOff icon.
  bool hidden = true;
  // Set once by Login, and nothing here sets it back.
  bool busy = false;
  // Matches the label of one chip, so that chip starts selected.
  std::string chosen = "English";
};

std::shared_ptr<ui::StateBase> SampleScreen::createState() const {
  return std::make_shared<SampleScreenState>();
}

class SampleScreenTest : public ShellTest {};

// rtl == (a > b) checks both directions in one assertion. In fa the title sits right of the app
// bar's centre and the English chip right of the Persian one, and in en the reverse holds.
TEST_F(SampleScreenTest, BuildsInBothDirectionsWithItsPartsMirrored) {
  for (const char* language : {"en", "fa"}) {
    mount(SampleScreen(), language);
    const bool rtl = std::string(language) == "fa";
    EXPECT_TRUE(tester.exists(text("Tovela Home")));
    EXPECT_EQ(tester.count(byType<TextField>()), 2u);
    const ui::Rect title = rectOf("Tovela Home");
    const ui::Rect toggle = tester.rectOf(byType<AppBar>());
    EXPECT_EQ(rtl, title.x > toggle.center().x) << language << ": the title stands at the start";
    const ui::Rect english = rectOf("English"), persian = rectOf("فارسی");
    EXPECT_EQ(rtl, english.x > persian.x) << language << ": English is first in reading order";
  }
}

TEST_F(SampleScreenTest, TheScreenWorksAsAPersonUsesIt) {
  mount(SampleScreen(), "fa");
  tester.enterText(testing::find::byKey(ui::Key("email")), "a@b.c");
  tester.enterText(testing::find::byKey(ui::Key("password")), "pw");
  tester.pump();
  auto& state = tester.state<SampleScreenState>(byType<SampleScreen>());
  EXPECT_EQ(state.email.text(), "a@b.c");
  EXPECT_EQ(state.password.text(), "pw");
  // Obscured text is not drawn as itself, so no run reads "pw".
  EXPECT_FALSE(drawn("pw"));

  // The IconButton inside a field is the password's eye. Tapping it flips hidden through setState,
  // and the password is then drawn as plain text.
  tester.tap(testing::find::descendant(byType<TextField>(), byType<IconButton>()));
  tester.pump();
  EXPECT_TRUE(drawn("pw")) << "the eye shows the password";

  tester.tap(text("فارسی"));
  tester.pump(200ms);
  EXPECT_EQ(state.chosen, "فارسی");

  // Login sets busy through setState, and a 16 ms frame rebuilds the screen with the spinner.
  tester.tap(text("Login"));
  tester.pump(16ms);
  EXPECT_TRUE(state.busy);
  EXPECT_TRUE(tester.exists(byType<Spinner>()));
  // Starts true, so the expectation also fails when no Register button appears in the semantics at
  // all.
  bool registerEnabled = true;
  for (const auto& entry : tester.displayList().semantics) {
    if (entry.role == ui::SemanticRole::Button && entry.label == "Register") {
      registerEnabled = entry.enabled;
    }
  }
  EXPECT_FALSE(registerEnabled) << "both buttons are disabled while busy";
}

}  // namespace
}  // namespace tovela::controls
