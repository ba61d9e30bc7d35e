// The login and registration screen: e-mail and password fields, a sign-in and a
// registration button and the language buttons.
//
// The screen never navigates: a successful sign-in or registration only changes
// the account state, and the sign-in gate swaps the screen. Its state owns the two
// text controllers (released in dispose) and two flags: busy, shared by both
// operations, and password hidden. An operation that resumes after the screen has
// gone changes nothing and shows nothing. UI thread only.
#pragma once

#include <memory>

#include "shared_parts.h"
#include "tovela/async/task.h"
#include "tovela/controls/text_editing_controller.h"
#include "tovela/locale/locale.h"
#include "tovela/ui/view.h"

namespace tovela::app {

inline constexpr float kLoginColumnMaxWidth = 460;

class LoginPage : public ui::StatefulView {
 public:
  LoginPage(locale::Locale locale, LocaleChangeHandler onLocaleChange);
  const locale::Locale& locale() const { return locale_; }
  const LocaleChangeHandler& onLocaleChange() const { return onLocaleChange_; }
  std::shared_ptr<ui::StateBase> createState() const override;

 private:
  locale::Locale locale_;
  LocaleChangeHandler onLocaleChange_;
};

class _LoginPageState : public ui::State<LoginPage> {
 public:
  ui::AnyView build(ui::BuildContext& context) override;
  void dispose() override;

  // Signs in with the trimmed e-mail and password (the sign-in button).
  async::Task<> login();
  // Creates an account with the trimmed e-mail and password (the registration button).
  async::Task<> register_();

  bool busy() const { return busy_; }
  bool passwordHidden() const { return passwordHidden_; }

 private:
  enum class AccountCall { SignIn, CreateAccount };
  async::Task<> runAccountCall(AccountCall call);

  controls::TextEditingController emailInput_;
  controls::TextEditingController passwordInput_;
  bool busy_ = false;
  bool passwordHidden_ = true;
};

}  // namespace tovela::app
