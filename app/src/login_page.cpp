/*
 * Drives the login screen. build lays out the two fields and both buttons, and each button
 * detaches login or register_, which both run runAccountCall. That coroutine reads and trims the
 * inputs, raises busy_, awaits the backend, reports a failure as a snack bar and lowers busy_
 * again. While busy_ is set, build gives neither button a handler and puts a spinner in place of
 * the sign-in label.
 */
#include "login_page.h"

#include <exception>
#include <string>
#include <utility>

#include "app_backend.h"
#include "app_strings.h"
#include "app_style.h"
#include "splash_gate.h"
#include "text_rules.h"
#include "tovela/async/errors.h"
#include "tovela/controls/animated.h"
#include "tovela/controls/buttons.h"
#include "tovela/controls/page.h"
#include "tovela/controls/text.h"
#include "tovela/controls/text_field.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::app {

using controls::Text;

LoginPage::LoginPage(locale::Locale locale, LocaleChangeHandler onLocaleChange)
    : locale_(std::move(locale)), onLocaleChange_(std::move(onLocaleChange)) {}

std::shared_ptr<ui::StateBase> LoginPage::createState() const {
  return std::make_shared<_LoginPageState>();
}

void _LoginPageState::dispose() {
  emailInput_.dispose();
  passwordInput_.dispose();
}

async::Task<> _LoginPageState::login() {
  return runAccountCall(AccountCall::SignIn);
}

async::Task<> _LoginPageState::register_() {
  return runAccountCall(AccountCall::CreateAccount);
}

async::Task<> _LoginPageState::runAccountCall(AccountCall call) {
  auto self = keepAlive();
  // Taken before any await, so the texts follow the language that was current when the button was
  // pressed, and later messages go to this same place.
  const ui::BuildContext place = context();
  const AppStrings strings = AppStrings::of(place);
  std::string email = trimmed(emailInput_.text());
  std::string password = trimmed(passwordInput_.text());
  // Either field empty or only blanks ends the call with a prompt, and busy_ is never raised.
  if (email.empty() || password.empty()) {
    showAppSnackBar(place, strings.fillAllFields());
    co_return;
  }
  // Set before the first await, so the rebuild takes the handlers away before the backend is
  // called.
  setState([this] { busy_ = true; });

  // Catching here, instead of letting the error leave the coroutine, lets busy_ be cleared on
  // every path; a backend error itself never leaves the task.
  std::exception_ptr failure;
  try {
    AppBackend& backend = AppBackend::instance();
    if (call == AccountCall::SignIn) {
      co_await backend.signIn(std::move(email), std::move(password));
    } else {
      co_await backend.createAccount(std::move(email), std::move(password));
    }
  } catch (...) {
    failure = std::current_exception();
  }

  // Only a failure on a still-mounted screen is reported, as the matching prefix, a colon and the
  // described error; success shows nothing.
  if (failure && mounted()) {
    const std::string prefix =
        call == AccountCall::SignIn ? strings.loginFailed() : strings.registerFailed();
    // If showing the message throws, busy_ is still lowered before that exception leaves the
    // detached task.
    try {
      showAppSnackBar(place, prefix + ": " + async::describeError(failure));
    } catch (...) {
      if (mounted()) setState([this] { busy_ = false; });
      throw;
    }
  }
  // Reached after success and after a shown failure alike, so both paths end with the buttons
  // given handlers again.
  if (mounted()) setState([this] { busy_ = false; });
}

ui::AnyView _LoginPageState::build(ui::BuildContext& context) {
  const AppStrings strings = AppStrings::of(context);
  const bool persian = strings.isFa();

  // Wraps TextField construction so both fields can be written as designated props.
  auto field = [](controls::TextFieldProps props) { return controls::TextField(std::move(props)); };
  ui::AnyView emailField = field({
      .controller = emailInput_,
      .label = strings.email(),
      .leadingIcon = controls::icons::mail,
      .keyboardType = ui::KeyboardType::EmailAddress,
      .key = ui::Key("email"),
  });
  // The eye button flips passwordHidden_; the next build swaps its icon and the field's obscuring
  // together from that one flag.
  ui::AnyView passwordField = field({
      .controller = passwordInput_,
      .label = strings.password(),
      .leadingIcon = controls::icons::lock,
      .trailing = controls::IconButton({
          .icon = passwordHidden_ ? controls::icons::visibility : controls::icons::visibilityOff,
          .onPressed = [this] { setState([this] { passwordHidden_ = !passwordHidden_; }); },
          .color = style::kGrey,
      }),
      .obscuring = passwordHidden_ ? ui::TextObscuring::Obscured : ui::TextObscuring::Visible,
      .keyboardType = ui::KeyboardType::Text,
      .key = ui::Key("password"),
  });

  // Left empty while busy_, so neither button gets a callback that could start a second account
  // call.
  std::function<void()> startLogin;
  std::function<void()> startRegister;
  if (!busy_) {
    startLogin = [this] { login().detach(); };
    startRegister = [this] { register_().detach(); };
  }
  // A 20 by 20 spinner replaces the label while busy_; the button keeps the sign-in text as its
  // semantic label.
  ui::AnyView loginLabel =
      busy_ ? ui::AnyView(
                  ui::SizedBox({.width = 20,
                                .height = 20,
                                .child = controls::Spinner(
                                    {.color = style::kWhite, .size = 20, .strokeWidth = 2.5f})}))
            : ui::AnyView(Text({.text = strings.login(), .weight = ui::FontWeight::Bold}));

  ui::AnyView card = AppCard(
      ui::Column({
          .crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
          .mainAxisSize = ui::MainAxisSize::Min,
          .spacing = 14,
          .children = {emailField, passwordField,
                       controls::FilledButton({.onPressed = startLogin,
                                               .child = loginLabel,
                                               .semanticLabel = strings.login()}),
                       controls::OutlinedButton({.onPressed = startRegister,
                                                 .child = Text({.text = strings.register_(),
                                                                .weight = ui::FontWeight::Bold})})},
      }),
      20);

  ui::AnyView column = ui::ConstrainedBox({
      .constraints = {.maxWidth = kLoginColumnMaxWidth},
      .child = ui::Column({
          .crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
          .mainAxisSize = ui::MainAxisSize::Min,
          .spacing = 16,
          .children = {ui::Center(logoTile(96, 26)),
                       ui::Center(Text({.text = "Tovela",
                                        .fontSize = 30,
                                        .weight = ui::FontWeight::Bold,
                                        .color = style::kBrandBlue})),
                       ui::Center(Text({.text = persian ? "ورود به فضای خصوصی خانواده"
                                                        : "Sign in to your private family space",
                                        .fontSize = 15,
                                        .color = style::kGrey,
                                        .align = ui::TextAlign::Center})),
                       card,
                       ui::Center(LanguageSwitcher(view().locale(), view().onLocaleChange()))},
      }),
  });

  // Text direction follows the language: right to left for Persian, left to right otherwise.
  return ui::Directionality({
      .direction = persian ? ui::TextDirection::RightToLeft : ui::TextDirection::LeftToRight,
      .child = controls::Page({
          .body = ui::LayoutBuilder([column](ui::BuildContext&, const ui::BoxConstraints& c) {
            // With a bounded viewport the box is at least as tall as it, e.g. 800, so Center
            // places the column mid-screen while taller content still scrolls; unbounded height
            // gives a minimum of 0.
            return ui::AnyView(ui::ScrollView(ui::ConstrainedBox({
                .constraints = {.minHeight = c.hasBoundedHeight() ? c.maxHeight : 0},
                .child =
                    ui::Center(ui::Padding({.padding = ui::EdgeInsets::all(24), .child = column})),
            })));
          }),
      }),
  });
}

}  // namespace tovela::app
