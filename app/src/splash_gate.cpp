/*
 * Runs the app's launch flow: SplashGate's state starts a detached coroutine when it is first set
 * up, waits kSplashDuration, and then, if still mounted, sets ready_ and rebuilds so build returns
 * AuthGate in the splash's place. Until then build draws the splash screen, with its text
 * direction and subtitle chosen from the view's locale. AuthGate subscribes to the backend's
 * sign-in stream and, on each snapshot, picks the spinner page, the login page or the home page,
 * handing both pages the same locale and handler it was given.
 */
#include "splash_gate.h"

#include <optional>
#include <utility>

#include "app_backend.h"
#include "app_style.h"
#include "home_page.h"
#include "login_page.h"
#include "tovela/async/delay.h"
#include "tovela/controls/animated.h"
#include "tovela/controls/decorated_box.h"
#include "tovela/controls/page.h"
#include "tovela/controls/stream_view.h"
#include "tovela/controls/text.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::app {

using controls::Text;

ui::AnyView spinnerPage() {
  return controls::Page({.body = ui::Center(controls::Spinner())});
}

ui::AnyView logoTile(float size, float radius) {
  // The padding is 18% of the outer size, and the image fills the rest; for logoTile(120, 32),
  // inner is 21.6 and the image is 120 - 43.2 = 76.8 on each side.
  const float inner = size * 0.18f;
  return controls::DecoratedBox({
      .color = style::kWhite,
      .radius = radius,
      .shadow =
          controls::BoxShadow{.color = style::kCardShadow, .offset = {0, 6}, .blurRadius = 18},
      .padding = ui::EdgeInsets::all(inner),
      .child = controls::Image(
          {.asset = kLogoAsset, .width = size - 2 * inner, .height = size - 2 * inner}),
  });
}

SplashGate::SplashGate(locale::Locale locale, LocaleChangeHandler onLocaleChange)
    : locale_(std::move(locale)), onLocaleChange_(std::move(onLocaleChange)) {}

std::shared_ptr<ui::StateBase> SplashGate::createState() const {
  return std::make_shared<_SplashGateState>();
}

void _SplashGateState::initState() {
  // Detached so initState returns at once; the splash is drawn with ready_ false until the task's
  // setState.
  _prepare().detach();
}

async::Task<> _SplashGateState::_prepare() {
  // The handle from keepAlive lives as long as the coroutine frame, across the delay below.
  auto self = keepAlive();
  co_await async::delay(kSplashDuration);
  // A splash removed during the 1.8 s wait never calls setState.
  if (!mounted()) co_return;
  setState([this] { ready_ = true; });
}

ui::AnyView _SplashGateState::build(ui::BuildContext&) {
  // The locale and handler are read from the current view on every build, so a locale change from
  // above reaches AuthGate and the screens below it.
  if (ready_) return AuthGate(view().locale(), view().onLocaleChange());

  // The splash screen tests the exact canonical code, not the text table's prefix.
  const bool persian = view().locale().languageCode() == "fa";
  return ui::Directionality({
      .direction = persian ? ui::TextDirection::RightToLeft : ui::TextDirection::LeftToRight,
      .child = controls::Page({
          .body = ui::Center(ui::Column({
              .mainAxisAlignment = ui::MainAxisAlignment::Center,
              .crossAxisAlignment = ui::CrossAxisAlignment::Center,
              .mainAxisSize = ui::MainAxisSize::Min,
              .spacing = 14,
              .children = {logoTile(120, 32),
                           Text({.text = "Tovela",
                                 .fontSize = 34,
                                 .weight = ui::FontWeight::Bold,
                                 .color = style::kBrandBlue}),
                           Text({.text = persian ? "فضای خصوصی خانواده شما"
                                                 : "Your Private Family Space",
                                 .fontSize = 16,
                                 .color = style::kGrey}),
                           ui::Padding({.padding = {0, 10, 0, 0}, .child = controls::Spinner()})},
          })),
          .backgroundGradient =
              controls::Gradient{.begin = {0, -1},
                                 .end = {0, 1},
                                 .colors = {style::kPaleBlue, ui::Color::fromRgb(0xF7FAFF)}},
      }),
  });
}

AuthGate::AuthGate(locale::Locale locale, LocaleChangeHandler onLocaleChange)
    : locale_(std::move(locale)), onLocaleChange_(std::move(onLocaleChange)) {}

ui::AnyView AuthGate::build(ui::BuildContext&) const {
  using SignInState = std::optional<packages::AuthUser>;
  locale::Locale locale = locale_;
  LocaleChangeHandler onLocaleChange = onLocaleChange_;
  // Both values are copied into the builder, which captures no `this`, so it does not depend on
  // this AuthGate outliving the build.
  return controls::StreamView<SignInState>({
      .stream = AppBackend::instance().authStateChanges(),
      .builder = [locale, onLocaleChange](
                     ui::BuildContext&,
                     const controls::AsyncSnapshot<SignInState>& snapshot) -> ui::AnyView {
        // Waiting means the stream has sent no event yet.
        if (snapshot.isWaiting()) return spinnerPage();
        // A stream error leaves hasData false, so an error snapshot shows the login page, as does
        // a null user.
        const bool signedIn = snapshot.hasData() && snapshot.data().has_value();
        if (!signedIn) return LoginPage(locale, onLocaleChange);
        return HomePage(locale, onLocaleChange);
      },
  });
}

}  // namespace tovela::app
