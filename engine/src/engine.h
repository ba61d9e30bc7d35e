// Engine: one running engine — the loaded app library, its UI-thread tasks and
// timers, channels, text, images, rendering and the view — and the app interface
// table it hands to the library. Made and destroyed on the UI thread; everything it
// does happens there, except posting through the app interface's post_task.
//
// Destruction stops everything: tasks and timers are dropped, the app library is told
// to shut down, the channels close (plug-ins' shutdown callbacks run), the view is
// destroyed and the library unloaded; no callback of the host or the app runs after.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app_library.h"
#include "channels.h"
#include "damage_region.h"
#include "display_list.h"
#include "image_store.h"
#include "renderer.h"
#include "semantics_writer.h"
#include "text_system.h"
#include "tovela_app_interface.h"
#include "tovela_plugin_registrar.h"
#include "ui_task_runner.h"
#include "view_window.h"

namespace tovela::engine {

struct EngineOptions {
  std::wstring assetsPath;
  std::wstring localeDataPath;
  std::wstring appLibraryPath;
  std::string entrypoint;
  std::vector<std::string> arguments;
  int width = 0;
  int height = 0;
};

// Starts and stops GDI+ around the objects that use it.
class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool ok() const { return token_ != 0; }

 private:
  ULONG_PTR token_ = 0;
};

// What the app interface functions reach through their context pointer. Never freed,
// so a worker thread of the app that posts late finds it and its post is dropped.
struct AppContext {
  std::mutex mutex;
  class Engine* engine = nullptr;  // UI thread use only; null after shutdown
  std::shared_ptr<TaskPoster> poster;
};

class Engine : public ViewDelegate {
 public:
  // Null with `error` set when the engine cannot start.
  static std::unique_ptr<Engine> start(const EngineOptions& options, std::string& error);
  ~Engine() override;

  HWND viewHwnd() const { return view_ ? view_->hwnd() : nullptr; }
  void forceRedraw();
  void setNextFrameCallback(void (*callback)(void*), void* userData);
  void reloadSystemFonts();
  TovelaRegistrarRef registrarFor(const std::string& pluginName) {
    return hub_->registrarFor(pluginName);
  }
  // True with `result` set when the engine handled a message of the top-level window.
  bool handleTopLevelMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                             LRESULT* result);

  // The app interface, as members.
  uint64_t startTimer(int64_t delayUs, TovelaTaskFunction task, void* userData);
  void cancelTimer(uint64_t id) { runner_.cancelTimer(id); }
  void requestFrame();
  void presentFrame(const TovelaDisplayList* list);
  int measureText(const TovelaFont* font, const char* text, size_t length, int32_t direction,
                  TovelaTextMetrics* metrics);
  size_t caretOffsets(const TovelaFont* font, const char* text, size_t length, int32_t direction,
                      float* offsets, size_t capacity);
  uint32_t decodeImage(const char* assetPath, int32_t* width, int32_t* height) {
    return images_->decode(assetPath ? assetPath : "", width, height);
  }
  void sendMessage(const char* channel, const uint8_t* message, size_t size,
                   TovelaAppReplyCallback callback, void* userData);
  void respond(TovelaAppReplyRef reply, int32_t handled, const uint8_t* data, size_t size) {
    hub_->respondFromApp(reply, handled != 0, data, size);
  }
  void localeData(const uint8_t** data, size_t* size) const {
    *data = localeData_.data();
    *size = localeData_.size();
  }
  size_t clipboardText(char* buffer, size_t capacity);
  void setClipboardText(const char* text, size_t length);
  void setCursor(int32_t cursor) { view_->setCursor(cursor); }

  // Figures for tests and benchmarks.
  uint64_t framesPresented() const { return framesPresented_; }
  int64_t lastAppMicroseconds() const { return lastAppUs_; }
  int64_t lastRenderMicroseconds() const { return lastRenderUs_; }

  // ViewDelegate
  void viewResized(int width, int height) override;
  void viewDpiChanged(UINT dpi) override;
  void viewPaint(HDC dc, const RECT& area) override;
  void viewPointer(const TovelaPointerEvent& event) override;
  void viewKey(const TovelaKeyEvent& event) override;
  void viewText(const std::string& utf8) override;
  void viewFocus(bool focused) override;

 private:
  Engine() = default;
  void sendMetrics();
  void runFrame();
  void paintAndPresent();
  bool appReady() const { return app_.attached && !stopping_; }

  GdiplusSession gdiplus_;
  std::unique_ptr<AppLibrary> library_;
  std::vector<uint8_t> localeData_;
  std::vector<std::string> arguments_;
  UiTaskRunner runner_;
  AppEndpoint app_;
  TovelaAppInterface interface_{};
  AppContext* context_ = nullptr;
  std::unique_ptr<ChannelHub> hub_;
  std::unique_ptr<TextSystem> text_;
  std::unique_ptr<ImageStore> images_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<ViewWindow> view_;
  SemanticsWriter semantics_;
  DisplayList current_;
  // What the lists presented since the last paint changed, and what else must repaint.
  DamageRegion damage_;
  bool frameScheduled_ = false;
  bool inFrame_ = false;
  bool stopping_ = false;
  UiTaskRunner::Clock::time_point lastFrame_{};
  void (*nextFrameCallback_)(void*) = nullptr;
  void* nextFrameUserData_ = nullptr;
  uint64_t framesPresented_ = 0;
  int64_t lastAppUs_ = 0;
  int64_t lastRenderUs_ = 0;
};

}  // namespace tovela::engine
