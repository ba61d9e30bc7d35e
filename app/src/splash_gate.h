// The splash screen and the sign-in gate.
//
// `SplashGate` is the app shell's home view: for 1.8 s after its state is first
// set up it shows the logo, the title, a subtitle and a spinner; then, in the same
// place, the sign-in gate `AuthGate`. Its state survives every rebuild from above,
// so the delay runs once per app start.
//
// `AuthGate` asks the backend for a new sign-in state stream on every build and
// shows a spinner page until that stream's first event, then the login screen
// while nobody is signed in and the home screen while somebody is. It never
// navigates: each sign-in state event swaps the screen in place. UI thread only.
#pragma once

#include <chrono>
#include <memory>

#include "shared_parts.h"
#include "tovela/async/task.h"
#include "tovela/locale/locale.h"
#include "tovela/ui/view.h"

namespace tovela::app {

inline constexpr std::chrono::milliseconds kSplashDuration{1800};
inline constexpr const char* kLogoAsset = "assets/images/logo.png";

class SplashGate : public ui::StatefulView {
 public:
  SplashGate(locale::Locale locale, LocaleChangeHandler onLocaleChange);
  const locale::Locale& locale() const { return locale_; }
  const LocaleChangeHandler& onLocaleChange() const { return onLocaleChange_; }
  std::shared_ptr<ui::StateBase> createState() const override;

 private:
  locale::Locale locale_;
  LocaleChangeHandler onLocaleChange_;
};

class _SplashGateState : public ui::State<SplashGate> {
 public:
  void initState() override;
  ui::AnyView build(ui::BuildContext& context) override;
  bool ready() const { return ready_; }

 private:
  // Waits out the splash delay, then shows the gate if this state is still mounted.
  async::Task<> _prepare();

  bool ready_ = false;
};

class AuthGate : public ui::StatelessView {
 public:
  AuthGate(locale::Locale locale, LocaleChangeHandler onLocaleChange);
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  locale::Locale locale_;
  LocaleChangeHandler onLocaleChange_;
};

// A plain page with a spinner in its centre: what the gate shows while it waits.
ui::AnyView spinnerPage();

// The app's logo in a rounded white tile of the given outer size.
ui::AnyView logoTile(float size, float radius);

}  // namespace tovela::app
