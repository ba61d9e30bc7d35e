/*
 * Starts the app and holds its language: main checks for the view binding, awaits backend
 * initialisation, then runs MyApp. Each build of the root state hands SplashGate the current
 * locale with a handler that reaches changeLocale, whose rebuild passes the new locale to the
 * shell and the gate.
 */
#include "main.h"

#include <stdexcept>
#include <utility>

#include "app_backend.h"
#include "app_style.h"
#include "endpoints.h"
#include "splash_gate.h"
#include "tovela/backend_options.h"
#include "tovela/controls/app_shell.h"
#include "tovela/controls/localizations.h"
#include "tovela/controls/theme.h"
#include "tovela/ui/view_binding.h"

namespace tovela::app {

async::Task<> main() {
  // Checked before any await, so a missing binding fails at once without touching the backend.
  if (ui::ViewBinding::instance() == nullptr) {
    throw std::logic_error("the app needs the view binding of its UI thread before it starts");
  }
  // Named first: GCC 12 destroys a temporary that lives across a suspension twice.
  packages::BackendOptions options{
      .apiKey = backend_options::kApiKey,
      .appId = backend_options::kAppId,
      .messagingSenderId = backend_options::kMessagingSenderId,
      .projectId = backend_options::kProjectId,
      .authDomain = backendAddress(),
      .storageBucket = backend_options::kStorageBucket,
  };
  // If initialisation throws, main ends here and runApp is never called.
  co_await AppBackend::instance().initialize(std::move(options));
  ui::runApp(MyApp());
}

std::shared_ptr<ui::StateBase> MyApp::createState() const {
  return std::make_shared<_MyAppState>();
}

ui::AnyView _MyAppState::build(ui::BuildContext&) {
  // Weak, so the handler does not keep the state alive; a call after the state is gone or
  // unmounted does nothing.
  std::weak_ptr<ui::StateBase> self = keepAlive();
  LocaleChangeHandler onLocaleChange = [self](const locale::Locale& next) {
    auto state = self.lock();
    if (state && state->mounted()) static_cast<_MyAppState&>(*state).changeLocale(next);
  };
  return controls::AppShell({
      .title = "Tovela",
      .locale = locale_,
      .supportedLocales = {locale::Locale("en"), locale::Locale("fa")},
      .localizationsDelegates = {controls::ControlsLocalizations::delegate(),
                                 controls::LayoutLocalizations::delegate()},
      .theme = controls::Theme::light(style::kBrandBlue),
      .home = SplashGate(locale_, std::move(onLocaleChange)),
      .debugBanner = controls::DebugBanner::Hidden,
  });
}

void _MyAppState::changeLocale(const locale::Locale& locale) {
  setState([&] { locale_ = locale; });
}

}  // namespace tovela::app
