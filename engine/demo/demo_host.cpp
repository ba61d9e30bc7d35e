// A minimal host for the demo: one top-level window with the engine's view, started
// from the folder "data" beside the program.
//
//   tovela_demo_host [--exit-after MS] [--benchmark]
//
// --exit-after closes the window after MS milliseconds (for screenshots).
// --benchmark prints figures and exits: the time from creating the view controller to the
// first presented frame, the first and the steady frame times and the process's working set
// after the first frame; then, with a 1280x720 client area, the CPU the process uses over 10 s
// while nothing moves; then, with a second engine whose page has a turning 40x40 spinner, the
// render time of frames in which only the spinner changed against full frames of the same
// window, and the CPU share over 10 s while the spinner turns. A frame's render time is the
// engine's painting off screen and presenting to the window.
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

// Makes the engine and puts its view into the main window; false when it did not start.
bool startEngine() {
  RECT client;
  GetClientRect(mainWindow, &client);
  controller = std::make_unique<tovela::embedding::ViewController>(
      client.right, client.bottom, tovela::embedding::EngineProject(L"data"));
  if (!controller->engine() || !controller->view()) {
    std::fprintf(stderr, "demo host: the engine did not start\n");
    controller.reset();
    return false;
  }
  HWND view = controller->view()->GetNativeWindow();
  SetParent(view, mainWindow);
  MoveWindow(view, 0, 0, client.right, client.bottom, TRUE);
  SetFocus(view);
  return true;
}

TovelaFrameStatistics frameStatistics() {
  TovelaFrameStatistics statistics{};
  statistics.struct_size = sizeof statistics;
  TovelaEngineGetFrameStatistics(controller->engine()->Ref(), &statistics);
  return statistics;
}

// Pumps messages until the engine has presented its next frame; false after 5 s.
bool waitForFrame() {
  bool presented = false;
  controller->engine()->SetNextFrameCallback([&] { presented = true; });
  return pumpUntil(presented, std::chrono::seconds(5));
}

// Frame figures of one kind, in milliseconds.
struct FrameSamples {
  std::vector<double> total, app, render;

  void add(const TovelaFrameStatistics& statistics) {
    total.push_back(static_cast<double>(statistics.last_total_us) / 1000.0);
    app.push_back(static_cast<double>(statistics.last_app_us) / 1000.0);
    render.push_back(static_cast<double>(statistics.last_render_us) / 1000.0);
  }
  static double median(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
  }
};

int steadyFrames() {
  constexpr int kSteadyFrames = 60;
  FrameSamples samples;
  HWND view = controller->view()->GetNativeWindow();
  RECT box;
  GetWindowRect(view, &box);
  for (int i = 0; i < kSteadyFrames; ++i) {
    // Scroll a notch down and back up, so that every frame lays out and paints anew.
    const short delta = (i % 2 == 0) ? -WHEEL_DELTA : WHEEL_DELTA;
    SendMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, delta),
                 MAKELPARAM(box.left + 200, box.top + 200));
    controller->ForceRedraw();
    if (!waitForFrame()) {
      std::fprintf(stderr, "benchmark: frame %d was not presented\n", i);
      return 1;
    }
    samples.add(frameStatistics());
  }
  std::sort(samples.total.begin(), samples.total.end());
  std::printf(
      "steady frame: median %.2f ms (app %.2f ms, render %.2f ms), best %.2f ms, worst %.2f ms "
      "(%d frames)\n",
      FrameSamples::median(samples.total), FrameSamples::median(samples.app),
      FrameSamples::median(samples.render), samples.total.front(), samples.total.back(),
      kSteadyFrames);
  return 0;
}

void setClientSize(int width, int height) {
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  SetWindowPos(mainWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER);
}

struct CpuShare {
  double share;     // of one core
  uint64_t frames;  // presented meanwhile
};

// Runs the message loop for `duration`, sleeping whenever there is nothing to do, and
// returns the CPU time the process used meanwhile as a share of one core.
CpuShare cpuShareOver(std::chrono::milliseconds duration) {
  auto cpuTime = [] {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& t) {
      return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return std::chrono::duration<double>(static_cast<double>(ticks(kernel) + ticks(user)) / 1e7);
  };
  const auto cpuBefore = cpuTime();
  const uint64_t framesBefore = frameStatistics().frames;
  const Clock::time_point start = Clock::now(), end = start + duration;
  for (Clock::time_point now = start; now < end; now = Clock::now()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  const std::chrono::duration<double> wall = Clock::now() - start;
  return {(cpuTime() - cpuBefore) / wall, frameStatistics().frames - framesBefore};
}

void printCpuShare(const char* what, const CpuShare& cpu) {
  std::printf("CPU over 10 s %s (1280x720): %.1f%% of one core (%llu frames)\n", what,
              100.0 * cpu.share, static_cast<unsigned long long>(cpu.frames));
  std::fflush(stdout);
}

// Frames in which only the spinner turned, against frames forced to repaint everything.
int spinnerFrames() {
  constexpr int kWarmUpFrames = 10, kFrames = 60;
  FrameSamples spinner, full;
  for (int i = 0; i < kWarmUpFrames + kFrames; ++i) {
    if (!waitForFrame()) {
      std::fprintf(stderr, "benchmark: the spinner's frame %d was not presented\n", i);
      return 1;
    }
    if (i >= kWarmUpFrames) spinner.add(frameStatistics());
  }
  for (int i = 0; i < kFrames; ++i) {
    controller->ForceRedraw();
    if (!waitForFrame()) {
      std::fprintf(stderr, "benchmark: full frame %d was not presented\n", i);
      return 1;
    }
    full.add(frameStatistics());
  }
  const double spinnerRender = FrameSamples::median(spinner.render);
  const double fullRender = FrameSamples::median(full.render);
  std::printf(
      "spinner frame (only a 40x40 spinner changed): render and present %.3f ms (app %.3f ms), "
      "%.1f%% of a full frame's\n",
      spinnerRender, FrameSamples::median(spinner.app), 100.0 * spinnerRender / fullRender);
  std::printf("full frame of the same window: render and present %.3f ms (app %.3f ms)\n",
              fullRender, FrameSamples::median(full.app));
  std::fflush(stdout);
  return 0;
}

int benchmark(Clock::time_point start, Clock::time_point firstFrameAt) {
  constexpr auto kCpuWindow = std::chrono::seconds(10);
  const TovelaFrameStatistics first = frameStatistics();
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
  if (steadyFrames() != 0) return 1;

  setClientSize(1280, 720);
  if (!waitForFrame()) return 1;
  printCpuShare("with nothing moving", cpuShareOver(kCpuWindow));

  // The same page with a spinner, in an engine of its own.
  controller.reset();
  _wputenv(L"TOVELA_DEMO_SPINNER=1");
  if (!startEngine()) return 1;
  controller->ForceRedraw();
  if (spinnerFrames() != 0) return 1;
  printCpuShare("with one spinner turning", cpuShareOver(kCpuWindow));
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
  const Clock::time_point start = Clock::now();
  if (!startEngine()) {
    DestroyWindow(mainWindow);
    return 1;
  }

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
    const int result = benchmark(start, firstFrameAt);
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
