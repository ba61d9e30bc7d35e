// RunHost: the program from start to exit.
//
// Settles the console, enters a single-threaded COM apartment, builds the engine
// project from the folder "data" with the command-line arguments, opens the main
// window and runs the message loop until it is closed. Returns the exit status: 0
// after the window was closed; 1 when the window or the engine's view could not be
// created (then no message loop runs and no window was shown), and 1 when the message
// loop failed to get a message.
//
// Thread: the process's main thread, once.
#pragma once

#include <windows.h>

namespace tovela::host {

int RunHost(HINSTANCE instance, HINSTANCE previousInstance, wchar_t* commandLine, int showCommand);

}  // namespace tovela::host
