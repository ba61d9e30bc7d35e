// The demo application library: a page of toolkit controls (cards with a Persian and an
// English text, a text field, buttons that show a snack bar and a dialog, the logo) for
// looking at the engine before the real app exists.
//
// Environment (read once at start):
//   TOVELA_DEMO_LANGUAGE  "fa" starts in Persian (right to left); anything else English.
//   TOVELA_DEMO_CARDS     a number N > 0 shows a scrolling column of N cards instead
//                         (the benchmark's frame).
//   TOVELA_DEMO_SPINNER   "1" adds a turning 40x40 spinner near the top end corner (the
//                         benchmark's frame in which only a spinner changes).
#include <cstdlib>
#include <string>
#include <vector>

#include "tovela/controls/animated.h"
#include "tovela/controls/app_shell.h"
#include "tovela/controls/buttons.h"
#include "tovela/controls/decorated_box.h"
#include "tovela/controls/dialog_service.h"
#include "tovela/controls/icons.h"
#include "tovela/controls/localizations.h"
#include "tovela/controls/page.h"
#include "tovela/controls/snack_bar_host.h"
#include "tovela/controls/text.h"
#include "tovela/controls/text_field.h"
#include "tovela/engine_binding/app_entry.h"
#include "tovela/ui/ui.h"

namespace {

using namespace tovela;
using controls::Text;

// Colour of the title on the home page's first card.
constexpr ui::Color kBrandBlue = ui::Color::fromRgb(0x1565C0);

// One language's strings. textsFor fills them by position, so reordering these fields would swap
// texts without any compile error.
struct Texts {
  std::string title, persian, english, field, snackButton, snackMessage, dialogButton, dialogTitle,
      dialogBody, close, language;
};

// Only "fa" selects the Persian set and any other value gets English. Both sets carry the same two
// sentences, so the second card always shows both.
Texts textsFor(const std::string& language) {
  const std::string persianSentence =
      "\u0633\u0644\u0627\u0645! \u0627\u06cc\u0645\u06cc\u0644 \u0634\u0645\u0627 "
      "ali@example.com \u0627\u0633\u062a.";
  const std::string englishSentence = "Hello! Your e-mail is ali@example.com.";
  if (language == "fa") {
    return {"\u0646\u0645\u0627\u06cc\u0634 \u062a\u0648\u0648\u0644\u0627",
            persianSentence,
            englishSentence,
            "\u0646\u0627\u0645 \u062e\u0627\u0646\u0648\u0627\u062f\u0647",
            "\u0646\u0645\u0627\u06cc\u0634 \u067e\u06cc\u0627\u0645",
            "\u062e\u0627\u0646\u0648\u0627\u062f\u0647 \u0633\u0627\u062e\u062a\u0647 "
            "\u0634\u062f",
            "\u0628\u0627\u0632 \u06a9\u0631\u062f\u0646 \u06af\u0641\u062a\u06af\u0648",
            "\u0646\u0633\u062e\u0647 \u062a\u0627\u0632\u0647",
            "\u0646\u0633\u062e\u0647 \u062a\u0627\u0632\u0647\u200c\u0627\u06cc "
            "\u0622\u0645\u0627\u062f\u0647 "
            "\u0627\u0633\u062a.",
            "\u0628\u0633\u062a\u0646",
            "English"};
  }
  return {"Tovela demo",
          persianSentence,
          englishSentence,
          "Family name",
          "Show message",
          "Family created",
          "Open dialog",
          "New version",
          "A new version is ready.",
          "Close",
          "\u0641\u0627\u0631\u0633\u06cc"};
}

// Wraps child in a white box with radius 12, a default-constructed BoxShadow and 16 of padding;
// both pages use it.
ui::AnyView card(ui::AnyView child) {
  return controls::DecoratedBox({.color = ui::Color::fromRgb(0xFFFFFF),
                                 .radius = 12,
                                 .shadow = controls::BoxShadow{},
                                 .padding = ui::EdgeInsets::all(16),
                                 .child = std::move(child)});
}

// The interactive page: a logo header, the two sentences, a text field and three buttons. It keeps
// nothing between builds; the language, the toggle action and the field controller come from
// DemoAppState.
class DemoHome : public ui::StatelessView {
 public:
  DemoHome(std::string language, std::function<void()> toggle,
           controls::TextEditingController field)
      : language_(std::move(language)), toggle_(std::move(toggle)), field_(std::move(field)) {}

  ui::AnyView build(ui::BuildContext& context) const override {
    const Texts t = textsFor(language_);
    // A copy of the context for the button callbacks. They run after build has returned, so they
    // cannot hold the reference parameter.
    ui::BuildContext here = context;
    std::vector<ui::AnyView> rows;
    // Expanded lets the title take the width left over after the 64-wide logo.
    rows.push_back(card(ui::Row(
        {.mainAxisAlignment = ui::MainAxisAlignment::Start,
         .spacing = 16,
         .children = {
             controls::Image({.asset = "assets/images/logo.png", .width = 64, .height = 64}),
             ui::Expanded(Text(controls::TextProps{.text = t.title,
                                                   .fontSize = 22,
                                                   .weight = ui::FontWeight::Bold,
                                                   .color = kBrandBlue}))}})));
    // Each sentence sets its own direction, so it lays out the same whatever locale the app is in.
    rows.push_back(card(ui::Column(
        {.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
         .spacing = 8,
         .children = {
             Text(controls::TextProps{
                 .text = t.persian, .fontSize = 18, .direction = ui::TextDirection::RightToLeft}),
             Text(controls::TextProps{.text = t.english,
                                      .fontSize = 18,
                                      .direction = ui::TextDirection::LeftToRight})}})));
    // The controller comes from DemoAppState, which keeps it across builds of this view.
    rows.push_back(card(controls::TextField(
        {.controller = field_, .label = t.field, .leadingIcon = controls::icons::mail})));
    rows.push_back(ui::Row(
        {.spacing = 12,
         .children = {
             controls::FilledButton({.onPressed =
                                         [here, message = t.snackMessage] {
                                           controls::SnackBarHost::of(here).show({message, 8});
                                         },
                                     .child = Text(t.snackButton)}),
             controls::OutlinedButton(
                 {.onPressed =
                      [here, t] {
                        // The dialog builder runs later, so t is captured by value again. The
                        // close button uses the dialog's own context c, not the page's here.
                        controls::DialogService::of(here).open([t](ui::BuildContext& c) {
                          return controls::Dialog(
                              {.title = Text(t.dialogTitle),
                               .content = Text(t.dialogBody),
                               .actions = {controls::TextButton(
                                   {.onPressed =
                                        [c] { controls::DialogService::of(c).closeTopmost(); },
                                    .child = Text(t.close)})}});
                        });
                      },
                  .child = Text(t.dialogButton)}),
             controls::TextButton({.onPressed = toggle_, .child = Text(t.language)})}}));
    // The whole page scrolls, with 24 of padding around the stretched column of rows.
    return controls::Page(
        {.appBar = controls::AppBarProps{.title = Text(t.title)},
         .body = ui::ScrollView(
             {.child = ui::Padding(
                  {.padding = ui::EdgeInsets::all(24),
                   .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                                        .spacing = 16,
                                        .children = std::move(rows)})})})});
  }

 private:
  std::string language_;
  std::function<void()> toggle_;
  controls::TextEditingController field_;
};

// A scrolling column of `count` cards, each with a Persian and an English line.
class CardColumn : public ui::StatelessView {
 public:
  explicit CardColumn(int count) : count_(count) {}
  ui::AnyView build(ui::BuildContext&) const override {
    std::vector<ui::AnyView> cards;
    for (int i = 0; i < count_; ++i) {
      // Numbers start at 1, and both lines of a card use the same number.
      const std::string number = std::to_string(i + 1);
      cards.push_back(card(ui::Column(
          {.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
           .spacing = 4,
           .children = {
               Text(controls::TextProps{.text = "\u062e\u0627\u0646\u0648\u0627\u062f\u0647 " +
                                                number + " \u2014 TVL-" + number,
                                        .fontSize = 16,
                                        .weight = ui::FontWeight::Bold,
                                        .direction = ui::TextDirection::RightToLeft}),
               Text(controls::TextProps{.text = "Family " + number + ", owner ali@example.com",
                                        .fontSize = 14})}})));
    }
    // Unlike DemoHome, this page has no app bar.
    return controls::Page(
        {.body = ui::ScrollView(
             {.child = ui::Padding(
                  {.padding = ui::EdgeInsets::all(16),
                   .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                                        .spacing = 12,
                                        .children = std::move(cards)})})})});
  }

 private:
  int count_;
};

// Holds no configuration; everything lives in DemoAppState.
class DemoApp : public ui::StatefulView {
 public:
  std::shared_ptr<ui::StateBase> createState() const override;
};

class DemoAppState : public ui::State<DemoApp> {
 public:
  // Runs once per state, so later changes to these variables have no effect. A missing,
  // non-numeric or negative TOVELA_DEMO_CARDS gives zero or below, which keeps the normal page.
  // The spinner needs exactly "1".
  void initState() override {
    const char* language = std::getenv("TOVELA_DEMO_LANGUAGE");
    language_ = language && std::string(language) == "fa" ? "fa" : "en";
    const char* cards = std::getenv("TOVELA_DEMO_CARDS");
    cards_ = cards ? std::atoi(cards) : 0;
    const char* spinner = std::getenv("TOVELA_DEMO_SPINNER");
    spinner_ = spinner && std::string(spinner) == "1";
  }

  ui::AnyView build(ui::BuildContext&) override {
    ui::AnyView home;
    // A card count replaces DemoHome entirely, so that frame has no language toggle, though
    // language_ still sets the locale below.
    if (cards_ > 0) {
      home = CardColumn(cards_);
    } else {
      // The toggle captures this and flips language_ between "fa" and "en" through setState.
      home = DemoHome(
          language_, [this] { setState([this] { language_ = language_ == "fa" ? "en" : "fa"; }); },
          field_);
    }
    if (spinner_) {
      // Expand makes the chosen page fill the stack. The spinner sits on top of it, 12 from the
      // top and 96 from the end edge.
      home = ui::Stack(
          {.fit = ui::StackFit::Expand,
           .children = {
               std::move(home),
               ui::Positioned({.top = 12, .end = 96, .child = controls::Spinner({.size = 40})})}});
    }
    // The locale follows language_, so toggling changes the app's locale as well as the page
    // texts; only en and fa are listed as supported.
    return controls::AppShell(
        {.title = "Tovela demo",
         .locale = locale::Locale(language_),
         .supportedLocales = {locale::Locale("en"), locale::Locale("fa")},
         .localizationsDelegates = {controls::ControlsLocalizations::delegate(),
                                    controls::LayoutLocalizations::delegate()},
         .home = std::move(home),
         .debugBanner = controls::DebugBanner::Hidden});
  }

 private:
  std::string language_ = "en";
  int cards_ = 0;
  bool spinner_ = false;
  controls::TextEditingController field_;
};

// Each call makes a fresh state; the view itself holds none.
std::shared_ptr<ui::StateBase> DemoApp::createState() const {
  return std::make_shared<DemoAppState>();
}

// The demo registers no plugins.
void registerPlugins() {}

void demoMain() {
  ui::runApp(DemoApp());
}

}  // namespace

// Hands both functions to the engine's application entry point.
TOVELA_APP_ENTRY(registerPlugins, demoMain)
