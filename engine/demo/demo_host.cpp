// A minimal host for the demo: one top-level window with the engine's view, started
// from the folder "data" beside the program.
//
//   tovela_demo_host [--exit-after MS] [--benchmark]
//
// --exit-after closes the window after MS milliseconds (for screenshots).
// --benchmark prints three figures and exits: the time from creating the view controller
// to the first presented frame, the first and the steady frame times, and the process's
// working set after the first frame.
#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "tovela/embedding.hpp"
#include "tovela_engine_diagnostics.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<tovela::embedding::ViewController> controller;
HWND mainWindow = nullptr;

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (controller) {
    if (auto result = controller->HandleTopLevelWindowProc(hwnd, message, wparam, lparam)) {
      return *result;
    }
  }
  switch (message) {
    case WM_SIZE:
      if (controller && controller->view()) {
        RECT client;
        GetClientRect(hwnd, &client);
        MoveWindow(controller->view()->GetNativeWindow(), 0, 0, client.right, client.bottom, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      if (controller && controller->view()) SetFocus(controller->view()->GetNativeWindow());
      return 0;
    case WM_TIMER:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      controller.reset();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

bool pumpUntil(const bool& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!done && Clock::now() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  return done;
}

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

int benchmark() {
  constexpr int kSteadyFrames = 60;
  auto* engine = controller->engine();
  TovelaFrameStatistics statistics{};
  statistics.struct_size = sizeof statistics;
  std::vector<double> steady, app, render;
  HWND view = controller->view()->GetNativeWindow();
  RECT box;
  GetWindowRect(view, &box);
  for (int i = 0; i < kSteadyFrames; ++i) {
    // Scroll a notch down and back up, so that every frame lays out and paints anew.
    const short delta = (i % 2 == 0) ? -WHEEL_DELTA : WHEEL_DELTA;
    SendMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, delta),
                 MAKELPARAM(box.left + 200, box.top + 200));
    bool presented = false;
    engine->SetNextFrameCallback([&] { presented = true; });
    controller->ForceRedraw();
    if (!pumpUntil(presented, std::chrono::seconds(5))) {
      std::fprintf(stderr, "benchmark: frame %d was not presented\n", i);
      return 1;
    }
    TovelaEngineGetFrameStatistics(engine->Ref(), &statistics);
    steady.push_back(static_cast<double>(statistics.last_total_us) / 1000.0);
    app.push_back(static_cast<double>(statistics.last_app_us) / 1000.0);
    render.push_back(static_cast<double>(statistics.last_render_us) / 1000.0);
  }
  for (auto* figures : {&steady, &app, &render}) std::sort(figures->begin(), figures->end());
  std::printf(
      "steady frame: median %.2f ms (app %.2f ms, render %.2f ms), best %.2f ms, worst %.2f ms "
      "(%d frames)\n",
      steady[steady.size() / 2], app[app.size() / 2], render[render.size() / 2], steady.front(),
      steady.back(), kSteadyFrames);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int exitAfter = 0;
  bool runBenchmark = false;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--exit-after") == 0 && i + 1 < argc) exitAfter = _wtoi(argv[++i]);
    if (std::wcscmp(argv[i], L"--benchmark") == 0) runBenchmark = true;
  }
  LocalFree(argv);

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = L"TovelaDemoHost";
  RegisterClassExW(&windowClass);
  mainWindow = CreateWindowExW(0, windowClass.lpszClassName, L"Tovela demo", WS_OVERLAPPEDWINDOW, 0,
                               0, 1000, 760, nullptr, nullptr, windowClass.hInstance, nullptr);
  RECT client;
  GetClientRect(mainWindow, &client);

  const Clock::time_point start = Clock::now();
  controller = std::make_unique<tovela::embedding::ViewController>(
      client.right, client.bottom, tovela::embedding::EngineProject(L"data"));
  if (!controller->engine() || !controller->view()) {
    std::fprintf(stderr, "demo host: the engine did not start\n");
    controller.reset();
    DestroyWindow(mainWindow);
    return 1;
  }
  HWND view = controller->view()->GetNativeWindow();
  SetParent(view, mainWindow);
  MoveWindow(view, 0, 0, client.right, client.bottom, TRUE);
  SetFocus(view);

  bool firstFrame = false;
  Clock::time_point firstFrameAt{};
  controller->engine()->SetNextFrameCallback([&] {
    firstFrame = true;
    firstFrameAt = Clock::now();
    ShowWindow(mainWindow, SW_SHOWNORMAL);
  });
  controller->ForceRedraw();

  if (runBenchmark) {
    if (!pumpUntil(firstFrame, std::chrono::seconds(10))) {
      std::fprintf(stderr, "benchmark: no first frame\n");
      return 1;
    }
    TovelaFrameStatistics first{};
    first.struct_size = sizeof first;
    TovelaEngineGetFrameStatistics(controller->engine()->Ref(), &first);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::printf("create to first frame: %.1f ms\n", milliseconds(firstFrameAt - start));
    std::printf("first frame: %.2f ms (app %.2f ms, render %.2f ms)\n",
                static_cast<double>(first.last_total_us) / 1000.0,
                static_cast<double>(first.last_app_us) / 1000.0,
                static_cast<double>(first.last_render_us) / 1000.0);
    std::printf("working set after the first frame: %.1f MB\n",
                static_cast<double>(memory.WorkingSetSize) / (1024.0 * 1024.0));
    const int result = benchmark();
    DestroyWindow(mainWindow);
    return result;
  }

  if (exitAfter > 0) SetTimer(mainWindow, 1, static_cast<UINT>(exitAfter), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
