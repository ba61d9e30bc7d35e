// The exports of the app library (app.so) that the engine loads: the plug-in
// registrant, which the engine runs first, and the entry point.
#include "main.h"
#include "plugin_registrant.h"
#include "tovela/engine_binding/app_entry.h"

TOVELA_APP_ENTRY(tovela::app::_PluginRegistrant::register_, tovela::app::main)
