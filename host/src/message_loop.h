// The message loop of the host's main thread.
//
// RunMessageLoop gets, translates and dispatches the thread's messages until the
// quit message comes. A failure to get a message (GetMessageW answers -1) ends the
// loop too, rather than spin on the error, and tells the caller so.
//
// Thread: the thread whose windows the loop serves (the main thread).
#pragma once

#include <windows.h>

namespace tovela::host {

// Where the loop gets its messages: GetMessageW, or a stand-in in tests.
using MessageSource = BOOL(WINAPI*)(LPMSG message, HWND window, UINT first, UINT last);

// True when the loop ended with the quit message, false when getting a message failed.
bool RunMessageLoop(MessageSource getMessage = ::GetMessageW);

}  // namespace tovela::host
