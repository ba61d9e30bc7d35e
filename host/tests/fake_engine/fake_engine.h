// A stand-in for the engine DLL in the host's tests. It implements the embedding
// interface with recording behaviour and lets a test decide how starting goes,
// which window messages the engine answers, and when a frame is drawn. Its plug-in
// registrars give messengers that only record which channels get a handler.
//
// Every call of the embedding interface appends an event to a log the test reads:
//   "create WxH"     a view controller was made at that size (see FakeEngineLastProject)
//   "destroy"        a view controller was released; "destroy, quit posted" when the
//                    thread's quit message was already pending at that moment
//   "redraw", "fonts", "next-frame callback", "frame", "registrar NAME", "resync"
//   "handler CHANNEL" a plug-in installed the handler of that channel
//   "offer N"        window message N (decimal) was offered to the engine
//
// Copied beside the real program as tovela_engine.dll, it lets a test see what the
// program asks of its engine: when the environment variable FAKE_ENGINE_LOG_FILE
// names a file, each event is also appended to it as a line, and each "create" line is
// followed by one line "argument HEX" per entry-point argument (its bytes in hex).
//
// Thread: the test's main thread only.
#pragma once

#include <windows.h>

#include <stddef.h>

#include "tovela_plugin_registrar.h"

#if defined(FAKE_ENGINE_IMPLEMENTATION)
#define FAKE_ENGINE_API __declspec(dllexport)
#else
#define FAKE_ENGINE_API __declspec(dllimport)
#endif

#if defined(__cplusplus)
extern "C" {
#endif

enum FakeEngineStart {
  kFakeEngineStartsFully = 0,
  kFakeEngineStartsWithoutEngine = 1,
  kFakeEngineStartsWithoutView = 2,
};

// Forgets the log, the answers and any pending frame callback, and starts fully again.
// The fake's DPI query always answers 96.
FAKE_ENGINE_API void FakeEngineReset(void);
FAKE_ENGINE_API void FakeEngineSetStart(enum FakeEngineStart start);
// From now on the engine answers `message` with `result`.
FAKE_ENGINE_API void FakeEngineAnswer(UINT message, LRESULT result);
// The engine draws a frame: a pending next-frame callback runs. Returns 1 when one ran.
FAKE_ENGINE_API int FakeEngineDrawFrame(void);

FAKE_ENGINE_API size_t FakeEngineEventCount(void);
FAKE_ENGINE_API const char* FakeEngineEvent(size_t index);

// The window of the newest view; null when none is alive.
FAKE_ENGINE_API HWND FakeEngineViewWindow(void);
// The name a registrar was handed out for; null for a handle the fake did not make.
FAKE_ENGINE_API const char* FakeEngineRegistrarName(TovelaRegistrarRef registrar);

// What the newest controller was started from.
FAKE_ENGINE_API const wchar_t* FakeEngineLastAssetsPath(void);
FAKE_ENGINE_API const wchar_t* FakeEngineLastIcuDataPath(void);
FAKE_ENGINE_API const wchar_t* FakeEngineLastAppLibraryPath(void);
FAKE_ENGINE_API int FakeEngineLastArgumentCount(void);
FAKE_ENGINE_API const char* FakeEngineLastArgument(int index);

#if defined(__cplusplus)
}  // extern "C"
#endif
