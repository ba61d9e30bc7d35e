// EngineBinding: the toolkit's platform services over the engine's app interface.
//
// It owns the app's event loop (driven by engine tasks and one engine timer for the next
// due loop timer, and running on the engine's clock, now_us, like the engine's timers
// and frame times), the view binding (frames, input), and acts as the text measurer, the
// process's BinaryMessenger and its clipboard. One per process, made by attach() on the UI
// thread and destroyed when the engine shuts down. Nothing of it is used off the UI thread
// except the loop's wake handler, which only posts to the engine.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tovela/async/event_loop.h"
#include "tovela/async/future.h"
#include "tovela/controls/clipboard.h"
#include "tovela/engine_binding/frame_encoder.h"
#include "tovela/services/binary_messenger.h"
#include "tovela/ui/platform.h"
#include "tovela/ui/view_binding.h"
#include "tovela_app_interface.h"

namespace tovela::engine_binding {

class EngineBinding final : public ui::Platform,
                            public ui::TextMeasurer,
                            public BinaryMessenger,
                            public controls::Clipboard {
 public:
  explicit EngineBinding(const TovelaAppInterface& engine);
  ~EngineBinding() override;

  static EngineBinding* instance();

  // ui::Platform
  void requestFrame() override;
  ui::TextMeasurer& textMeasurer() override { return *this; }
  void present(const ui::DisplayList& frame) override;
  void setCursor(ui::MouseCursor cursor) override;

  // ui::TextMeasurer
  ui::TextMetrics measure(std::string_view text, const ui::TextStyle& style,
                          ui::TextDirection direction) override;
  std::vector<float> caretOffsets(std::string_view text, const ui::TextStyle& style,
                                  ui::TextDirection direction) override;

  // BinaryMessenger
  async::Future<Bytes> send(const std::string& channel, Bytes message) override;
  void setHandler(const std::string& channel, Handler handler) override;

  // controls::Clipboard
  void setText(std::string text) override;
  void getText(TextCallback done) override;

  // Engine callbacks.
  void onFrame(int64_t timeUs);
  void onMetrics(float width, float height, float scale);
  void onPointer(const TovelaPointerEvent& event);
  void onKey(const TovelaKeyEvent& event);
  void onText(std::string_view utf8);
  void onMessage(const char* channel, const uint8_t* data, size_t size, TovelaAppReplyRef reply);

  const TovelaAppInterface& engine() const { return engine_; }
  void log(const std::string& line) const;

 private:
  // A message sent on a channel, until its answer comes.
  struct PendingSend {
    EngineBinding* binding;
    async::Promise<Bytes> promise;
    std::string channel;
  };

  async::EventLoop::TimePoint engineNow() const;
  void wake();
  void drive();
  void scheduleLoopTimer();
  const EngineImage& image(const std::string& asset);
  static void replyArrived(void* userData, int32_t status, const uint8_t* reply, size_t size);

  TovelaAppInterface engine_;
  async::EventLoop loop_{[this] { return engineNow(); }};
  std::unique_ptr<async::EventLoop::Scope> scope_;
  std::unique_ptr<ui::ViewBinding> view_;
  BinaryMessenger* previousMessenger_ = nullptr;
  controls::Clipboard* previousClipboard_ = nullptr;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::atomic<bool> drivePosted_{false};
  uint64_t loopTimer_ = 0;
  std::optional<async::EventLoop::TimePoint> loopTimerDue_;
  std::map<std::string, Handler> handlers_;
  // By the address the engine hands back with the answer.
  std::unordered_map<const PendingSend*, std::unique_ptr<PendingSend>> pendingSends_;
  std::unordered_map<std::string, EngineImage> images_;
  FrameEncoder encoder_{[this](const std::string& asset) { return image(asset); }};
};

}  // namespace tovela::engine_binding
