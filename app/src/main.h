// The app's spine: the entry point `main`, which initialises the backend and
// mounts the root view, and the root view `MyApp`, whose state owns the current
// language of the whole app and builds the app shell.
//
// The root state is made once when `main` mounts `MyApp` and lives as long as the
// app; `changeLocale` is the only change it knows and is handed down to every view
// that needs it. UI thread only.
#pragma once

#include <memory>

#include "tovela/async/task.h"
#include "tovela/locale/locale.h"
#include "tovela/ui/view.h"

namespace tovela::app {

// The entry point: needs the view binding of this thread, initialises the default
// backend app with the built-in options and waits for it, then hands `MyApp` to the
// toolkit. A failing initialisation ends it with that error; no view is mounted.
async::Task<> main();

class MyApp : public ui::StatefulView {
 public:
  std::shared_ptr<ui::StateBase> createState() const override;
};

class _MyAppState : public ui::State<MyApp> {
 public:
  ui::AnyView build(ui::BuildContext& context) override;
  // Sets the current locale and schedules a rebuild of the whole tree, also when the
  // locale is the current one.
  void changeLocale(const locale::Locale& locale);
  const locale::Locale& currentLocale() const { return locale_; }

 private:
  locale::Locale locale_{"en"};
};

}  // namespace tovela::app
