/*
 * Runs one app library against a native view window. Engine::start loads the locale data and the
 * library and builds the text, image, render and view parts. It then fills a table of C functions
 * for the app and attaches the library. Each C function reaches the engine through a shared
 * AppContext, which the destructor empties under its mutex, so later calls do nothing. A frame
 * runs on a timer: the app's frame callback may present a list, presentFrame copies it and adds
 * its damage, and paintAndPresent repaints and shows only that damage. Plugin registration and
 * then the app's entry point run as the first posted tasks.
 */
#include "engine.h"

#include "gdiplus_include.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "diagnostics.h"
#include "text_layout.h"
#include "utf.h"

namespace tovela::engine {
namespace {

using Clock = UiTaskRunner::Clock;
// Gap between the starts of two frames that requestFrame aims for.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

// ---- The app interface table: C functions over the engine named by the context ----

Engine* engineOf(void* context) {
  // The lock pairs with the destructor clearing app->engine, so a caller sees either the live
  // engine or null.
  auto* app = static_cast<AppContext*>(context);
  std::lock_guard lock(app->mutex);
  return app->engine;
}

void apiPostTask(void* context, TovelaTaskFunction task, void* userData) {
  auto* app = static_cast<AppContext*>(context);
  std::shared_ptr<TaskPoster> poster;
  {
    std::lock_guard lock(app->mutex);
    if (!app->engine) return;
    // The poster is copied under the lock and used after it, so posting never holds the context
    // mutex.
    poster = app->poster;
  }
  if (task) poster->post([task, userData] { task(userData); });
}

// Returns 0 when the engine is gone or no task is given.
uint64_t apiStartTimer(void* context, int64_t delayUs, TovelaTaskFunction task, void* userData) {
  Engine* engine = engineOf(context);
  return engine && task ? engine->startTimer(delayUs, task, userData) : 0;
}

void apiCancelTimer(void* context, uint64_t id) {
  if (Engine* engine = engineOf(context)) engine->cancelTimer(id);
}

// Microseconds on the same clock the frame timing and timers use.
int64_t apiNowUs(void*) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

void apiRequestFrame(void* context) {
  if (Engine* engine = engineOf(context)) engine->requestFrame();
}

void apiPresentFrame(void* context, const TovelaDisplayList* list) {
  if (Engine* engine = engineOf(context)) engine->presentFrame(list);
}

int apiMeasureText(void* context, const TovelaFont* font, const char* text, size_t length,
                   int32_t direction, TovelaTextMetrics* metrics) {
  Engine* engine = engineOf(context);
  if (!engine || !font || !metrics) return 0;
  return engine->measureText(font, text, length, direction, metrics);
}

size_t apiCaretOffsets(void* context, const TovelaFont* font, const char* text, size_t length,
                       int32_t direction, float* offsets, size_t capacity) {
  Engine* engine = engineOf(context);
  if (!engine || !font) return 0;
  return engine->caretOffsets(font, text, length, direction, offsets, capacity);
}

uint32_t apiDecodeImage(void* context, const char* path, int32_t* width, int32_t* height) {
  Engine* engine = engineOf(context);
  return engine ? engine->decodeImage(path, width, height) : 0;
}

void apiSendMessage(void* context, const char* channel, const uint8_t* message, size_t size,
                    TovelaAppReplyCallback callback, void* userData) {
  if (Engine* engine = engineOf(context)) {
    engine->sendMessage(channel, message, size, callback, userData);
  }
}

void apiRespond(void* context, TovelaAppReplyRef reply, int32_t handled, const uint8_t* data,
                size_t size) {
  if (Engine* engine = engineOf(context)) engine->respond(reply, handled, data, size);
}

// The outputs are cleared first, so the caller gets null and zero when the engine is gone.
void apiLocaleData(void* context, const uint8_t** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  if (Engine* engine = engineOf(context)) engine->localeData(data, size);
}

// Copies at most capacity-1 bytes plus a terminator and returns the full length, so a caller can
// detect truncation and retry. For example, "en-US" with capacity 4 gives "en-" and returns 5.
size_t copyOut(const std::string& text, char* buffer, size_t capacity) {
  if (buffer && capacity > 0) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

size_t apiSystemLocale(void*, char* buffer, size_t capacity) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  std::string tag = "en-US";
  // The returned count includes the terminator, so more than 1 means a non-empty name; otherwise
  // "en-US" is used.
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 1) tag = wideToUtf8(name);
  return copyOut(tag, buffer, capacity);
}

size_t apiClipboardGetText(void* context, char* buffer, size_t capacity) {
  Engine* engine = engineOf(context);
  return engine ? engine->clipboardText(buffer, capacity) : 0;
}

void apiClipboardSetText(void* context, const char* text, size_t length) {
  if (Engine* engine = engineOf(context)) engine->setClipboardText(text, length);
}

void apiSetCursor(void* context, int32_t cursor) {
  if (Engine* engine = engineOf(context)) engine->setCursor(cursor);
}

void apiLog(void*, const char* text, size_t length) {
  if (text) logLine(std::string_view(text, length));
}

}  // namespace

GdiplusSession::GdiplusSession() {
  Gdiplus::GdiplusStartupInput input;
  // A zero token marks a failed start; ok() reports it, and the destructor skips shutdown for it.
  if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
}

GdiplusSession::~GdiplusSession() {
  if (token_) Gdiplus::GdiplusShutdown(token_);
}

std::unique_ptr<Engine> Engine::start(const EngineOptions& options, std::string& error) {
  std::vector<uint8_t> localeData;
  // Locale data is checked before the library loads, so a bad data file fails without running any
  // app code.
  if (!readWholeFile(options.localeDataPath, localeData, error)) return nullptr;
  if (!hasLocaleDataHeader(localeData)) {
    error = "the locale data file " + wideToUtf8(options.localeDataPath) +
            " is not in the expected format";
    return nullptr;
  }
  std::unique_ptr<AppLibrary> library =
      AppLibrary::load(options.appLibraryPath, options.entrypoint, error);
  if (!library) return nullptr;

  // On any later failure, returning null destroys this partly built engine; the destructor copes
  // with parts that were never set.
  std::unique_ptr<Engine> engine(new Engine());
  if (!engine->gdiplus_.ok()) {
    error = "GDI+ did not start";
    return nullptr;
  }
  engine->library_ = std::move(library);
  engine->localeData_ = std::move(localeData);
  engine->arguments_ = options.arguments;
  // The hub gets the runner's poster so replies from any thread reach the UI thread.
  engine->hub_ = std::make_unique<ChannelHub>(engine->runner_.poster(), &engine->app_);
  engine->text_ = std::make_unique<TextSystem>();
  engine->text_->loadFonts(options.assetsPath + L"\\fonts");
  engine->images_ = std::make_unique<ImageStore>(options.assetsPath);
  engine->renderer_ = std::make_unique<Renderer>(*engine->text_, *engine->images_);
  engine->view_ = std::make_unique<ViewWindow>(*engine, options.width, options.height);
  if (!engine->view_->valid()) {
    error = "cannot create the view window";
    return nullptr;
  }

  // Context and engine point at each other; the destructor only clears context->engine.
  auto* context = new AppContext();  // never freed, see AppContext
  context->engine = engine.get();
  context->poster = engine->runner_.poster();
  engine->context_ = context;
  TovelaAppInterface& api = engine->interface_;
  api.struct_size = sizeof api;
  api.version = TOVELA_APP_INTERFACE_VERSION;
  api.context = context;
  api.post_task = apiPostTask;
  api.start_timer = apiStartTimer;
  api.cancel_timer = apiCancelTimer;
  api.now_us = apiNowUs;
  api.request_frame = apiRequestFrame;
  api.present_frame = apiPresentFrame;
  api.measure_text = apiMeasureText;
  api.caret_offsets = apiCaretOffsets;
  api.decode_image = apiDecodeImage;
  api.send_message = apiSendMessage;
  api.respond = apiRespond;
  api.locale_data = apiLocaleData;
  api.system_locale = apiSystemLocale;
  api.clipboard_get_text = apiClipboardGetText;
  api.clipboard_set_text = apiClipboardSetText;
  api.set_cursor = apiSetCursor;
  api.log = apiLog;

  TovelaAppCallbacks callbacks{};
  callbacks.struct_size = sizeof callbacks;
  // A refusal leaves attached false, so the destructor does not call the app's shutdown callback.
  const int32_t attached = engine->library_->attach()(&api, &callbacks);
  if (attached != TOVELA_APP_OK) {
    error = "the application library refused to attach (" + std::to_string(attached) + ")";
    return nullptr;
  }
  engine->app_.callbacks = callbacks;
  engine->app_.attached = true;
  // The app learns its logical size and scale before any posted task runs.
  engine->sendMetrics();

  // The registrant and then the entry point run as the first tasks of the loop.
  Engine* self = engine.get();
  engine->runner_.post([self] {
    if (auto registerPlugins = self->library_->registerPlugins()) registerPlugins();
  });
  engine->runner_.post([self] {
    std::vector<const char*> argv;
    for (const std::string& argument : self->arguments_) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    // The argv array ends with a null entry, and argc does not count it.
    self->library_->entry()(static_cast<int32_t>(self->arguments_.size()), argv.data());
  });
  return engine;
}

Engine::~Engine() {
  // Set first so that requestFrame, runFrame and presentFrame stop at once.
  stopping_ = true;
  nextFrameCallback_ = nullptr;
  // The runner is stopped before the app's shutdown callback, so no queued task or timer runs into
  // a detached app.
  runner_.shutdown();
  if (app_.attached && app_.callbacks.shutdown) app_.callbacks.shutdown(app_.callbacks.app);
  app_.attached = false;
  if (hub_) hub_->shutdown();
  // After this, every C function of the interface finds no engine and returns without effect.
  if (context_) {
    std::lock_guard lock(context_->mutex);
    context_->engine = nullptr;
  }
  // The parts are released in reverse order of their dependencies: the view, then the renderer
  // that reads text and images, then those, then the hub and the library.
  view_.reset();
  renderer_.reset();
  current_ = DisplayList();
  images_.reset();
  text_.reset();
  hub_.reset();
  library_.reset();
}

void Engine::sendMetrics() {
  if (!appReady() || !app_.callbacks.metrics) return;
  const float scale = view_->scale();
  // Logical size is physical size divided by scale, e.g. 1920x1080 at 1.5 gives 1280x720.
  app_.callbacks.metrics(app_.callbacks.app, static_cast<float>(view_->width()) / scale,
                         static_cast<float>(view_->height()) / scale, scale);
}

// A negative delay is passed on unchanged to the runner.
uint64_t Engine::startTimer(int64_t delayUs, TovelaTaskFunction task, void* userData) {
  return runner_.startTimer(std::chrono::microseconds(delayUs),
                            [task, userData] { task(userData); });
}

void Engine::requestFrame() {
  // Several requests before the frame runs share one timer.
  if (frameScheduled_ || stopping_) return;
  frameScheduled_ = true;
  // After the first frame, frames come from a Win32 timer, whose message ranks below input:
  // a stream of frames (an animation) then never holds up clicks and keys.
  auto wait = lastFrame_ + kFrameInterval - Clock::now();
  if (framesPresented_ > 0 && wait < std::chrono::milliseconds(1))
    wait = std::chrono::milliseconds(1);
  runner_.startTimer(wait > Clock::duration::zero() ? wait : Clock::duration::zero(),
                     [this] { runFrame(); });
}

void Engine::forceRedraw() {
  // Forces a whole repaint, since the bitmap may no longer match.
  damage_.addAll();
  requestFrame();
}

void Engine::setNextFrameCallback(void (*callback)(void*), void* userData) {
  nextFrameCallback_ = callback;
  nextFrameUserData_ = userData;
}

void Engine::runFrame() {
  // Cleared before the app runs, so the frame callback can already request the next frame.
  frameScheduled_ = false;
  if (stopping_) return;
  lastFrame_ = Clock::now();
  if (appReady() && app_.callbacks.frame) {
    // While set, a list presented from the callback is painted by this same frame instead of
    // scheduling another.
    inFrame_ = true;
    app_.callbacks.frame(app_.callbacks.app, apiNowUs(nullptr));
    inFrame_ = false;
  }
  // Read again after the app's code has run, so a stop begun meanwhile skips painting.
  if (stopping_) return;
  const Clock::time_point rendering = Clock::now();
  paintAndPresent();
  ++framesPresented_;
  const Clock::time_point presented = Clock::now();
  // App time runs from the frame's start to rendering; render time covers painting and presenting.
  lastAppUs_ =
      std::chrono::duration_cast<std::chrono::microseconds>(rendering - lastFrame_).count();
  lastRenderUs_ =
      std::chrono::duration_cast<std::chrono::microseconds>(presented - rendering).count();
  if (semantics_.active()) {
    semantics_.write(
        view_->hwnd(), view_->width(), view_->height(), view_->scale(),
        visibleEntries(current_, *text_, view_->width(), view_->height(), view_->scale()));
  }
  if (auto callback = nextFrameCallback_) {
    // Cleared before the call, which makes the callback one-shot and leaves nothing to touch if
    // the engine is destroyed.
    nextFrameCallback_ = nullptr;
    callback(nextFrameUserData_);  // may destroy this engine: touch nothing after
  }
}

// Repaints and shows what the lists since the last frame changed.
void Engine::paintAndPresent() {
  const int width = view_->width(), height = view_->height();
  // The renderer receives the damage first; the areas handed to the view are the same rectangles,
  // clipped to the view.
  renderer_->paint(current_, damage_, width, height, view_->scale());
  std::vector<RECT> areas;
  for (const PixelRect& area : damage_.rects(width, height)) {
    areas.push_back(RECT{area.left, area.top, area.right, area.bottom});
  }
  // Cleared before presenting, so damage added later belongs to the next frame.
  damage_.clear();
  view_->presentNow(areas);
}

void Engine::presentFrame(const TovelaDisplayList* list) {
  if (!list || stopping_) return;
  // Each list replaces the previous one, while its damage adds to what earlier lists left
  // unpainted.
  current_ = DisplayList(*list);
  damage_.addDamageOf(current_, view_->scale());
  // Outside a frame the list is shown with the next frame.
  if (!inFrame_) requestFrame();
}

int Engine::measureText(const TovelaFont* font, const char* text, size_t length, int32_t direction,
                        TovelaTextMetrics* metrics) {
  // A null text is measured as empty whatever the length.
  return tovela::engine::measureText(*text_, *font,
                                     std::string_view(text ? text : "", text ? length : 0),
                                     direction == TOVELA_TEXT_RTL, view_->scale(), *metrics)
             ? 1
             : 0;
}

size_t Engine::caretOffsets(const TovelaFont* font, const char* text, size_t length,
                            int32_t direction, float* offsets, size_t capacity) {
  const float scale = view_->scale();
  const bool rtl = direction == TOVELA_TEXT_RTL;
  // Shaping uses the font at physical size; the results are converted back to logical units below.
  const ShapedRun* run = text_->shape(physicalFont(*font, scale),
                                      std::string_view(text ? text : "", text ? length : 0), rtl);
  if (!run) return 0;
  const std::vector<int> positions = text_->caretPositions(*run);
  for (size_t i = 0; i < positions.size() && i < capacity && offsets; ++i) {
    // Right-to-left positions are mirrored to count from the start, e.g. width 100, position 30,
    // scale 2 gives (100-30)/2 = 35.
    const int fromStart = rtl ? run->width - positions[i] : positions[i];
    offsets[i] = static_cast<float>(fromStart) / scale;
  }
  // Returns the full count even when capacity is smaller, so the caller can size its buffer.
  return positions.size();
}

void Engine::sendMessage(const char* channel, const uint8_t* message, size_t size,
                         TovelaAppReplyCallback callback, void* userData) {
  if (!channel) return;
  // A null message is sent as an empty one.
  hub_->sendFromApp(channel, std::vector<uint8_t>(message, message + (message ? size : 0)),
                    callback, userData);
}

size_t Engine::clipboardText(char* buffer, size_t capacity) {
  std::string text;
  if (OpenClipboard(view_->hwnd())) {
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
        // The clipboard's UTF-16 text is converted to UTF-8; an empty or missing clipboard gives
        // an empty string.
        text = wideToUtf8(wide);
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
  }
  return copyOut(text, buffer, capacity);
}

void Engine::setClipboardText(const char* text, size_t length) {
  // Text that does not convert from UTF-8 leaves the clipboard untouched.
  std::optional<std::wstring> wide = utf8ToWide(std::string_view(text ? text : "", length));
  if (!wide || !OpenClipboard(view_->hwnd())) return;
  EmptyClipboard();
  // Includes the wide terminator in the copy.
  const size_t bytes = (wide->size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    std::memcpy(GlobalLock(memory), wide->c_str(), bytes);
    GlobalUnlock(memory);
    // On success the clipboard takes the memory; only on failure is it freed here.
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  }
  CloseClipboard();
}

void Engine::reloadSystemFonts() {
  // Cached font data is dropped and the whole view repainted; the metrics call then lets the app
  // re-measure.
  text_->reset();
  damage_.addAll();
  if (appReady() && app_.callbacks.metrics) sendMetrics();  // lets the app re-measure
  requestFrame();
}

bool Engine::handleTopLevelMessage(HWND, UINT message, WPARAM wparam, LPARAM, LRESULT*) {
  // The engine only watches the top-level window; the host keeps its own handling.
  if (message == WM_DPICHANGED) {
    // The low word of wparam is the new X DPI.
    view_->setDpi(LOWORD(wparam));
  }
  // Always false, so the host also handles every message it forwards.
  return false;
}

void Engine::viewResized(int, int) {
  // A new size makes the whole bitmap untrusted and tells the app its new logical size.
  damage_.addAll();
  sendMetrics();
  requestFrame();
}

void Engine::viewDpiChanged(UINT) {
  // A new scale changes physical font sizes, so cached text data is reset as well.
  text_->reset();
  damage_.addAll();
  sendMetrics();
  requestFrame();
}

void Engine::viewPaint(HDC dc, const RECT& area) {
  // Before the first frame has been rendered, the area is filled with white.
  if (renderer_->hasFrame()) {
    renderer_->present(dc, area);
  } else {
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
}

void Engine::viewPointer(const TovelaPointerEvent& event) {
  // Input events reach the app only once it is attached and has the matching callback.
  if (appReady() && app_.callbacks.pointer) app_.callbacks.pointer(app_.callbacks.app, &event);
}

void Engine::viewKey(const TovelaKeyEvent& event) {
  if (appReady() && app_.callbacks.key) app_.callbacks.key(app_.callbacks.app, &event);
}

void Engine::viewText(const std::string& utf8) {
  if (appReady() && app_.callbacks.text_input) {
    app_.callbacks.text_input(app_.callbacks.app, utf8.data(), utf8.size());
  }
}

void Engine::viewFocus(bool focused) {
  if (appReady() && app_.callbacks.focus) app_.callbacks.focus(app_.callbacks.app, focused ? 1 : 0);
}

}  // namespace tovela::engine
