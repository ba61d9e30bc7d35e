// The recording engine behind fake_engine.h; it also exports the embedding interface
// of tovela_embedding.h, so the host code links against it in place of the engine.
#include "fake_engine.h"

#include "tovela_embedding.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

// The engine is an empty object: only whether a controller holds one matters, so that
// TovelaViewControllerGetEngine can return null under kFakeEngineStartsWithoutEngine.
struct TovelaEngineState {};
struct TovelaViewState {
  HWND parking = nullptr;  // hidden top-level window that holds the view until it is embedded
  // The child window that TovelaViewGetHwnd hands out. It is created visible, but inside the
  // hidden parking popup, so it appears only once the host reparents it.
  HWND window = nullptr;
};
// A controller holds an engine, a view, both or neither, as the start mode set when it was made
// decides. TovelaViewControllerDestroy frees whichever parts are present.
struct TovelaViewControllerState {
  TovelaEngineState* engine = nullptr;
  TovelaViewState* view = nullptr;
};

namespace {

// The caller's strings are copied into owned strings, so the FakeEngineLast* queries stay readable
// after the caller's properties are gone.
struct Project {
  std::wstring assets;
  std::wstring icuData;
  std::wstring appLibrary;
  std::vector<std::string> arguments;
};

// All of the fake's state. FakeEngineReset replaces it with a default-built one, field by field.
struct FakeState {
  FakeEngineStart start = kFakeEngineStartsFully;
  // Maps a message to the result the engine gives for it; a message absent here is declined by
  // TovelaViewControllerHandleTopLevelWindowProc.
  std::map<UINT, LRESULT> answers;
  // The events in call order; FakeEngineEvent indexes into this.
  std::vector<std::string> events;
  std::deque<std::string> registrarNames;  // a deque keeps the handed-out addresses stable
  // At most one pending next-frame callback: setting one replaces the previous one, and both
  // drawing a frame and destroying the engine clear it.
  TovelaVoidCallback nextFrame = nullptr;
  void* nextFrameData = nullptr;
  // Cleared only when the view it names is destroyed, so destroying an older view leaves a newer
  // one reported.
  HWND newestView = nullptr;
  Project lastProject;
};

// A function-local static, built on first use and kept for the rest of the process.
FakeState& State() {
  static FakeState state;
  return state;
}

// Appends one line to the file that FAKE_ENGINE_LOG_FILE names, if it names one.
void AppendToLogFile(const std::string& line) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"FAKE_ENGINE_LOG_FILE", path, MAX_PATH);
  // A result of 0 means the variable is unset or empty, and MAX_PATH or more means the value did
  // not fit the buffer; in either case no line is written.
  if (length == 0 || length >= MAX_PATH) return;
  // OPEN_ALWAYS creates the file on the first call, and with FILE_APPEND_DATA alone every write
  // lands at the end, after what earlier calls wrote. The file is opened and closed once per line.
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// Gives two lowercase digits per byte, high nibble first: the bytes 0x41 0x0A give "410a", and an
// empty string gives an empty result.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// The event reaches the log file before it is kept in memory. It is taken by value so it can be
// moved into the vector.
void Log(std::string event) {
  AppendToLogFile(event);
  State().events.push_back(std::move(event));
}

// The static's initialiser registers the class once per process, on the first call. The fixed name
// is returned whether or not RegisterClassW succeeded.
const wchar_t* ViewClassName() {
  static const wchar_t* name = [] {
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = DefWindowProcW;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.lpszClassName = L"FakeEngineView";
    RegisterClassW(&viewClass);
    return L"FakeEngineView";
  }();
  return name;
}

// Both windows take the requested size. The child becomes the newest view, which is what
// FakeEngineViewWindow reports.
TovelaViewState* CreateView(int width, int height) {
  auto* view = new TovelaViewState();
  view->parking = CreateWindowExW(0, ViewClassName(), L"", WS_POPUP, 0, 0, width, height, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
  view->window =
      CreateWindowExW(0, ViewClassName(), L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                      view->parking, nullptr, GetModuleHandleW(nullptr), nullptr);
  State().newestView = view->window;
  return view;
}

// The child is destroyed before its parking parent, and then the state object is freed.
void DestroyView(TovelaViewState* view) {
  if (State().newestView == view->window) State().newestView = nullptr;
  DestroyWindow(view->window);
  DestroyWindow(view->parking);
  delete view;
}

}  // namespace

extern "C" {

// Assigning a fresh FakeState also empties the registrar names, so handles handed out before the
// reset are no longer recognised by FakeEngineRegistrarName.
void FakeEngineReset(void) {
  State() = FakeState();
}
void FakeEngineSetStart(FakeEngineStart start) {
  State().start = start;
}
void FakeEngineAnswer(UINT message, LRESULT result) {
  State().answers[message] = result;
}

// The callback is taken and cleared before it runs, so each callback runs at most once. A callback
// that sets a new one while it runs leaves that new one pending for the next frame. "frame" is
// logged even when nothing was pending.
int FakeEngineDrawFrame(void) {
  TovelaVoidCallback callback = State().nextFrame;
  void* data = State().nextFrameData;
  State().nextFrame = nullptr;
  Log("frame");
  if (callback == nullptr) return 0;
  callback(data);
  return 1;
}

size_t FakeEngineEventCount(void) {
  return State().events.size();
}
// at() throws std::out_of_range for an index at or past FakeEngineEventCount.
const char* FakeEngineEvent(size_t index) {
  return State().events.at(index).c_str();
}
HWND FakeEngineViewWindow(void) {
  return State().newestView;
}

// A registrar handle is the address of its name in the deque, so the lookup compares addresses,
// not text. A handle made elsewhere matches nothing and gives null.
const char* FakeEngineRegistrarName(TovelaRegistrarRef registrar) {
  for (const std::string& name : State().registrarNames) {
    if (reinterpret_cast<const void*>(&name) == reinterpret_cast<const void*>(registrar)) {
      return name.c_str();
    }
  }
  return nullptr;
}

const wchar_t* FakeEngineLastAssetsPath(void) {
  return State().lastProject.assets.c_str();
}
const wchar_t* FakeEngineLastIcuDataPath(void) {
  return State().lastProject.icuData.c_str();
}
const wchar_t* FakeEngineLastAppLibraryPath(void) {
  return State().lastProject.appLibrary.c_str();
}
int FakeEngineLastArgumentCount(void) {
  return static_cast<int>(State().lastProject.arguments.size());
}
const char* FakeEngineLastArgument(int index) {
  return State().lastProject.arguments.at(static_cast<size_t>(index)).c_str();
}

// The project is recorded and "create WxH" logged before any window exists. The "argument" lines
// go only to the log file, not to the in-memory events.
TovelaViewControllerRef TovelaViewControllerCreate(int width, int height,
                                                   const TovelaEngineProperties* properties) {
  Project project{
      properties->assets_path, properties->icu_data_path, properties->app_library_path, {}};
  for (int index = 0; index < properties->entrypoint_argc; ++index) {
    project.arguments.emplace_back(properties->entrypoint_argv[index]);
  }
  State().lastProject = std::move(project);
  Log("create " + std::to_string(width) + "x" + std::to_string(height));
  for (const std::string& argument : State().lastProject.arguments) {
    AppendToLogFile("argument " + Hex(argument));
  }

  auto* controller = new TovelaViewControllerState();
  // The start mode decides which parts are made: for example, kFakeEngineStartsWithoutView gives
  // an engine but no view, so TovelaViewControllerGetView returns null.
  if (State().start != kFakeEngineStartsWithoutEngine) controller->engine = new TovelaEngineState();
  if (State().start != kFakeEngineStartsWithoutView) controller->view = CreateView(width, height);
  return controller;
}

void TovelaViewControllerDestroy(TovelaViewControllerRef controller) {
  MSG quit;
  // Checks, without removing it, whether WM_QUIT is already queued on this thread, so the log
  // shows whether the release came before or after the quit was posted.
  const bool quitPending = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
  Log(quitPending ? "destroy, quit posted" : "destroy");
  if (controller->view != nullptr) DestroyView(controller->view);
  if (controller->engine != nullptr) {
    // A shut-down engine runs no callback any more.
    State().nextFrame = nullptr;
    delete controller->engine;
  }
  delete controller;
}

TovelaEngineRef TovelaViewControllerGetEngine(TovelaViewControllerRef controller) {
  return controller->engine;
}

TovelaViewRef TovelaViewControllerGetView(TovelaViewControllerRef controller) {
  return controller->view;
}

void TovelaViewControllerForceRedraw(TovelaViewControllerRef) {
  Log("redraw");
}

// Every offer is logged, answered or not. Only a message set by FakeEngineAnswer gives 1 and a
// filled *result; any other gives 0 and leaves *result untouched.
int TovelaViewControllerHandleTopLevelWindowProc(TovelaViewControllerRef, HWND, UINT message,
                                                 WPARAM, LPARAM, LRESULT* result) {
  Log("offer " + std::to_string(message));
  auto answer = State().answers.find(message);
  if (answer == State().answers.end()) return 0;
  *result = answer->second;
  return 1;
}

HWND TovelaViewGetHwnd(TovelaViewRef view) {
  return view->window;
}

void TovelaEngineSetNextFrameCallback(TovelaEngineRef, TovelaVoidCallback callback,
                                      void* user_data) {
  Log("next-frame callback");
  State().nextFrame = callback;
  State().nextFrameData = user_data;
}

void TovelaEngineReloadSystemFonts(TovelaEngineRef) {
  Log("fonts");
}

// The first request for a name appends it to the deque, whose elements keep their addresses as it
// grows at the back. Later requests for the same name return that element's address, so one name
// always has one handle. Every request is logged, including repeats.
TovelaRegistrarRef TovelaEngineGetRegistrarForPlugin(TovelaEngineRef, const char* plugin_name) {
  Log(std::string("registrar ") + plugin_name);
  for (std::string& name : State().registrarNames) {
    if (name == plugin_name) return reinterpret_cast<TovelaRegistrarRef>(&name);
  }
  State().registrarNames.emplace_back(plugin_name);
  return reinterpret_cast<TovelaRegistrarRef>(&State().registrarNames.back());
}

// Always 96, whatever the monitor.
UINT TovelaEngineGetDpiForMonitor(HMONITOR) {
  return 96;
}

// A registrar's messenger is the registrar itself: a handler names its plug-in by
// where it stands in the log, after that plug-in's "registrar" event.
TovelaMessengerRef TovelaRegistrarGetMessenger(TovelaRegistrarRef registrar) {
  return reinterpret_cast<TovelaMessengerRef>(registrar);
}

// Only the channel name is kept. The handler and its data are dropped, so no message ever reaches
// them.
void TovelaMessengerSetHandler(TovelaMessengerRef, const char* channel, TovelaMessageHandler,
                               void*) {
  Log(std::string("handler ") + channel);
}

// No app library runs behind the fake: nothing is ever sent, so nothing is answered.
void TovelaMessengerSendReply(TovelaReplyHandleRef, const uint8_t*, size_t) {}

// Returns 0 without sending anything, as the reply-taking variant below does too.
int TovelaMessengerSend(TovelaMessengerRef, const char*, const uint8_t*, size_t) {
  return 0;
}

int TovelaMessengerSendWithReply(TovelaMessengerRef, const char*, const uint8_t*, size_t,
                                 TovelaReplyCallback, void*) {
  return 0;
}

void TovelaRegistrarSetShutdownCallback(TovelaRegistrarRef, TovelaRegistrarShutdownCallback,
                                        void*) {}

// Only leaves a "resync" event.
void TovelaEngineResyncOutputStreams(void) {
  Log("resync");
}

}  // extern "C"
