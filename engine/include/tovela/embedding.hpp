// A thin C++ layer over the engine's embedding interface, for host programs.
//
// EngineProject describes what the engine is started from; ViewController owns the
// running engine and its view and releases both when it goes (see tovela_embedding.h
// for threads and lifetimes). Header-only, so the host depends on the C interface alone.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../tovela_embedding.h"

namespace tovela::embedding {

// The name of the asset folder inside the project folder.
inline constexpr wchar_t kAssetFolderName[] = L"app_assets";

class EngineProject {
 public:
  // A project whose three locations lie in `folder`: the asset folder, the locale
  // data file "icudtl.dat" and the application library "app.so".
  explicit EngineProject(const std::wstring& folder)
      : assetsPath_(folder + L"\\" + kAssetFolderName),
        icuDataPath_(folder + L"\\icudtl.dat"),
        appLibraryPath_(folder + L"\\app.so") {}

  void SetEntrypointArguments(std::vector<std::string> arguments) {
    entrypointArguments_ = std::move(arguments);
  }
  void SetEntrypoint(std::string entrypoint) { entrypoint_ = std::move(entrypoint); }

  const std::wstring& AssetsPath() const { return assetsPath_; }
  const std::wstring& IcuDataPath() const { return icuDataPath_; }
  const std::wstring& AppLibraryPath() const { return appLibraryPath_; }
  const std::string& Entrypoint() const { return entrypoint_; }
  const std::vector<std::string>& EntrypointArguments() const { return entrypointArguments_; }

 private:
  std::wstring assetsPath_;
  std::wstring icuDataPath_;
  std::wstring appLibraryPath_;
  std::string entrypoint_;
  std::vector<std::string> entrypointArguments_;
};

// A running engine, owned by its ViewController.
class Engine {
 public:
  explicit Engine(TovelaEngineRef engine) : engine_(engine) {}
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  TovelaRegistrarRef GetRegistrarForPlugin(const std::string& pluginName) {
    return TovelaEngineGetRegistrarForPlugin(engine_, pluginName.c_str());
  }
  void ReloadSystemFonts() { TovelaEngineReloadSystemFonts(engine_); }

  // Runs `callback` once, after the next frame has been presented.
  template <typename Callback>
  void SetNextFrameCallback(Callback callback) {
    nextFrame_ = std::make_unique<std::function<void()>>(std::move(callback));
    TovelaEngineSetNextFrameCallback(
        engine_,
        [](void* userData) {
          auto* self = static_cast<Engine*>(userData);
          auto pending = std::move(self->nextFrame_);
          if (pending && *pending) (*pending)();
        },
        this);
  }

  TovelaEngineRef Ref() const { return engine_; }

 private:
  TovelaEngineRef engine_;
  std::unique_ptr<std::function<void()>> nextFrame_;
};

class View {
 public:
  explicit View(TovelaViewRef view) : view_(view) {}
  HWND GetNativeWindow() const { return TovelaViewGetHwnd(view_); }

 private:
  TovelaViewRef view_;
};

class ViewController {
 public:
  ViewController(int width, int height, const EngineProject& project) {
    std::vector<const char*> argv;
    for (const auto& argument : project.EntrypointArguments()) argv.push_back(argument.c_str());
    TovelaEngineProperties properties{};
    properties.struct_size = sizeof(properties);
    properties.assets_path = project.AssetsPath().c_str();
    properties.icu_data_path = project.IcuDataPath().c_str();
    properties.app_library_path = project.AppLibraryPath().c_str();
    properties.entrypoint = project.Entrypoint().c_str();
    properties.entrypoint_argc = static_cast<int>(argv.size());
    properties.entrypoint_argv = argv.data();
    controller_ = TovelaViewControllerCreate(width, height, &properties);
    if (!controller_) return;
    if (TovelaEngineRef engine = TovelaViewControllerGetEngine(controller_)) {
      engine_ = std::make_unique<Engine>(engine);
    }
    if (TovelaViewRef view = TovelaViewControllerGetView(controller_)) {
      view_ = std::make_unique<View>(view);
    }
  }
  ~ViewController() {
    // The engine goes first inside the C call; drop our wrappers before it.
    engine_.reset();
    view_.reset();
    if (controller_) TovelaViewControllerDestroy(controller_);
  }
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  Engine* engine() const { return engine_.get(); }
  View* view() const { return view_.get(); }

  void ForceRedraw() {
    if (controller_) TovelaViewControllerForceRedraw(controller_);
  }

  // A result when the engine handled the message; none when it did not.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                                  LPARAM lparam) {
    if (!controller_) return std::nullopt;
    LRESULT result = 0;
    if (TovelaViewControllerHandleTopLevelWindowProc(controller_, hwnd, message, wparam, lparam,
                                                     &result)) {
      return result;
    }
    return std::nullopt;
  }

 private:
  TovelaViewControllerRef controller_ = nullptr;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<View> view_;
};

}  // namespace tovela::embedding
