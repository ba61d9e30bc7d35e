// The update check of the home screen and its download dialog.
#include <optional>
#include <string>
#include <utility>

#include "app_backend.h"
#include "endpoints.h"
#include "home_page.h"
#include "tovela/controls/buttons.h"
#include "tovela/controls/dialog_service.h"
#include "tovela/controls/text.h"
#include "tovela/packages/installed_version.h"
#include "tovela/packages/link_launcher.h"
#include "update_offer.h"

namespace tovela::app {

namespace {

// Opens the link outside the app when the system can open it; no message either way.
async::Task<> openDownload(std::string url) {
  // Both calls go through the shared launcher instance; launchExternal's result is ignored.
  packages::LinkLauncher& launcher = packages::LinkLauncher::instance();
  // When canLaunch answers false, nothing is opened and the dialog is already closed.
  if (co_await launcher.canLaunch(url)) co_await launcher.launchExternal(url);
}

}  // namespace

async::Task<> _HomePageState::checkForUpdate() {
  // Keeps the state reachable across the awaits below.
  auto self = keepAlive();
  // The context is taken before the first await, and the dialog later opens against this place.
  const ui::BuildContext place = context();
  try {
    // The installed version is read first; if reading it throws, the request below is never made.
    const std::string installed =
        co_await packages::InstalledVersionReader::instance().readInstalledVersion();
    std::string url = versionDocumentUrl(updateHost());
    const packages::HttpGetResponse response =
        co_await AppBackend::instance().httpGet(std::move(url), kVersionDocumentMaxBytes);
    // Any other status ends the check silently, as a failure would.
    if (response.statusCode == 200) {
      const std::optional<UpdateOffer> offer =
          updateOfferFrom(decodeVersionDocument(response.body()), installed);
      // Checked after the last await, so no dialog opens over a screen that is gone.
      if (!mounted()) co_return;
      if (offer) showUpdateDialog(place, offer->version, installed, offer->downloadUrl);
    }
  } catch (...) {
    // Whatever goes wrong in the check stays inside it: no message, no retry.
  }
  // Reached after success, no offer and failure alike, so checking_ is cleared in all three, but
  // only while mounted.
  if (mounted()) setState([this] { checking_ = false; });
}

void _HomePageState::showUpdateDialog(const ui::BuildContext& place,
                                      const std::string& offeredVersion,
                                      const std::string& installedVersion,
                                      const std::string& downloadUrl) {
  // The strings are read now and copied into the builder, which formats both versions into the
  // content text.
  const AppStrings strings = AppStrings::of(place);
  controls::DialogService::of(place).open(
      [strings, offeredVersion, installedVersion, downloadUrl](ui::BuildContext& dialogPlace) {
        // Each button closes the topmost dialog through this copy of the dialog's own place.
        ui::BuildContext closer = dialogPlace;
        return ui::AnyView(controls::Dialog({
            .title = controls::Text(strings.newUpdateAvailable()),
            .content = controls::Text(strings.newVersion() + ": " + offeredVersion + "\n" +
                                      strings.currentVersion() + ": " + installedVersion),
            .actions =
                {controls::TextButton(
                     {.onPressed = [closer] { controls::DialogService::of(closer).closeTopmost(); },
                      .child = controls::Text(strings.later())}),
                 controls::FilledButton({.onPressed =
                                             [closer, downloadUrl] {
                                               // The dialog closes first; the link is opened in a
                                               // detached task that the button does not wait for.
                                               controls::DialogService::of(closer).closeTopmost();
                                               openDownload(downloadUrl).detach();
                                             },
                                         .child = controls::Text(strings.downloadUpdate())})},
        }));
      });
}

}  // namespace tovela::app
