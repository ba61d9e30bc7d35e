#include "ui_task_runner.h"

#include <algorithm>
#include <vector>

namespace tovela::engine {
namespace {

constexpr UINT kHaveWorkMessage = WM_APP + 1;
constexpr UINT_PTR kTimerId = 1;
constexpr wchar_t kWindowClass[] = L"TovelaEngineTaskWindow";

void registerWindowClass(WNDPROC proc) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(GetModuleHandleW(nullptr), kWindowClass, &existing)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);
}

}  // namespace

bool TaskPoster::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (!alive_) return false;
  tasks_.push_back(std::move(task));
  if (!wakePending_) {
    wakePending_ = true;
    PostMessageW(window_, kHaveWorkMessage, 0, 0);
  }
  return true;
}

UiTaskRunner::UiTaskRunner() {
  registerWindowClass(&UiTaskRunner::windowProc);
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  poster_->window_ = window_;
}

UiTaskRunner::~UiTaskRunner() {
  *exists_ = false;
  shutdown();
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void UiTaskRunner::shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(poster_->mutex_);
    poster_->alive_ = false;
    dropped.swap(poster_->tasks_);
  }
  if (win32TimerSet_) KillTimer(window_, kTimerId);
  win32TimerSet_ = false;
  timers_.clear();
  timerOrder_.clear();
  // `dropped` goes here, outside the lock: destroying a task may post again.
}

UiTaskRunner::TimerId UiTaskRunner::startTimer(Clock::duration delay,
                                               std::function<void()> callback) {
  if (shutDown_) return 0;
  const TimerId id = nextTimerId_++;
  const Clock::time_point due = Clock::now() + delay;
  timers_.emplace(id, Timer{due, std::move(callback)});
  timerOrder_.emplace(due, id);
  scheduleTimerWake();
  return id;
}

void UiTaskRunner::cancelTimer(TimerId id) {
  if (eraseTimer(id)) scheduleTimerWake();
}

bool UiTaskRunner::eraseTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  auto range = timerOrder_.equal_range(it->second.due);
  for (auto order = range.first; order != range.second; ++order) {
    if (order->second == id) {
      timerOrder_.erase(order);
      break;
    }
  }
  timers_.erase(it);
  return true;
}

void UiTaskRunner::scheduleTimerWake() {
  if (shutDown_) return;
  if (timerOrder_.empty()) {
    if (win32TimerSet_) KillTimer(window_, kTimerId);
    win32TimerSet_ = false;
    return;
  }
  const Clock::time_point due = timerOrder_.begin()->first;
  if (win32TimerSet_ && due == win32Due_) return;
  // Even a timer that is due already waits for the Win32 timer, never for a posted
  // message: posted messages rank above input and painting, the timer's below them, so
  // a stream of due timers (an animation whose frames take longer than their interval
  // on a slow machine) cannot hold up a click, a key or a paint.
  // Setting the timer again replaces it: no KillTimer needed (each is a server call under Wine).
  const auto wait = due - Clock::now();
  const auto ms = std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(wait).count());
  SetTimer(window_, kTimerId, static_cast<UINT>(ms < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : ms),
           nullptr);
  win32TimerSet_ = true;
  win32Due_ = due;
}

void UiTaskRunner::runPostedTasks() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(poster_->mutex_);
    poster_->wakePending_ = false;
    batch.swap(poster_->tasks_);
  }
  std::shared_ptr<bool> exists = exists_;
  while (!batch.empty()) {
    std::function<void()> task = std::move(batch.front());
    batch.pop_front();
    task();
    if (!*exists || shutDown_) return;
  }
}

void UiTaskRunner::runDueTimers() {
  const Clock::time_point now = Clock::now();
  std::vector<TimerId> due;
  for (auto it = timerOrder_.begin(); it != timerOrder_.end() && it->first <= now; ++it) {
    due.push_back(it->second);
  }
  std::shared_ptr<bool> exists = exists_;
  for (TimerId id : due) {
    if (!*exists || shutDown_) return;
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // cancelled by an earlier timer
    std::function<void()> callback = std::move(it->second.callback);
    eraseTimer(id);
    callback();
  }
  if (*exists) scheduleTimerWake();
}

LRESULT CALLBACK UiTaskRunner::windowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<UiTaskRunner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && !self->shutDown_) {
    if (message == kHaveWorkMessage) {
      self->runPostedTasks();  // due timers wait for their own message (scheduleTimerWake)
      return 0;
    }
    if (message == WM_TIMER && wparam == kTimerId) {
      // The Win32 timer repeats until set again or killed: runDueTimers does one or the other.
      self->win32Due_ = Clock::time_point::max();
      self->runDueTimers();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace tovela::engine
