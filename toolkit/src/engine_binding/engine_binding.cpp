/*
 * Connects the toolkit to a host engine through its C app interface. attach() checks the
 * interface, creates the process's single EngineBinding and fills the callback table with lambdas
 * that route each engine call through guard(), so exceptions are logged instead of crossing back
 * into the engine. The binding runs its event loop only from engine tasks and one engine timer:
 * wake() posts drive(), and drive() runs ready work and re-arms the timer for the next due loop
 * timer. Input events become toolkit events for the view binding, and channel replies are matched
 * by the address of a heap-held PendingSend.
 */
#include "engine_binding.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "tovela/async/errors.h"
#include "tovela/engine_binding/app_entry.h"
#include "tovela/locale/locale_data.h"
#include "tovela/text/utf8.h"

namespace tovela::engine_binding {
namespace {

// The one binding of the process, from attach() until the engine shuts down.
std::unique_ptr<EngineBinding> binding;

// A time of the engine's clock (microseconds of its steady clock) as a loop time.
async::EventLoop::TimePoint engineTime(int64_t us) {
  // The loop's time points count from the same zero as the engine's clock.
  return async::EventLoop::TimePoint(std::chrono::microseconds(us));
}

TovelaFont fontOf(const ui::TextStyle& style) {
  // An empty family is passed as null rather than as an empty string.
  return TovelaFont{style.fontFamily.empty() ? nullptr : style.fontFamily.c_str(), style.fontSize,
                    static_cast<int>(style.weight), 0};
}

int32_t directionOf(ui::TextDirection direction) {
  return direction == ui::TextDirection::RightToLeft ? TOVELA_TEXT_RTL : TOVELA_TEXT_LTR;
}

ui::KeyModifiers modifiersOf(int32_t flags) {
  ui::KeyModifiers result = ui::KeyModifiers::None;
  // Only these three flags are read; other bits are ignored.
  if (flags & TOVELA_MODIFIER_SHIFT) result = result | ui::KeyModifiers::Shift;
  if (flags & TOVELA_MODIFIER_CONTROL) result = result | ui::KeyModifiers::Control;
  if (flags & TOVELA_MODIFIER_ALT) result = result | ui::KeyModifiers::Alt;
  return result;
}

ui::PointerButton buttonOf(int32_t button) {
  switch (button) {
    case TOVELA_BUTTON_PRIMARY:
      return ui::PointerButton::Primary;
    case TOVELA_BUTTON_SECONDARY:
      return ui::PointerButton::Secondary;
    case TOVELA_BUTTON_MIDDLE:
      return ui::PointerButton::Middle;
    default:
      return ui::PointerButton::None;
  }
}

ui::LogicalKey logicalKeyOf(int32_t key) {
  using ui::LogicalKey;
  switch (key) {
    case TOVELA_KEY_BACKSPACE:
      return LogicalKey::Backspace;
    case TOVELA_KEY_TAB:
      return LogicalKey::Tab;
    case TOVELA_KEY_ENTER:
      return LogicalKey::Enter;
    case TOVELA_KEY_ESCAPE:
      return LogicalKey::Escape;
    case TOVELA_KEY_SPACE:
      return LogicalKey::Space;
    case TOVELA_KEY_DELETE:
      return LogicalKey::Delete;
    case TOVELA_KEY_LEFT:
      return LogicalKey::ArrowLeft;
    case TOVELA_KEY_RIGHT:
      return LogicalKey::ArrowRight;
    case TOVELA_KEY_UP:
      return LogicalKey::ArrowUp;
    case TOVELA_KEY_DOWN:
      return LogicalKey::ArrowDown;
    case TOVELA_KEY_HOME:
      return LogicalKey::Home;
    case TOVELA_KEY_END:
      return LogicalKey::End;
    case TOVELA_KEY_PAGE_UP:
      return LogicalKey::PageUp;
    case TOVELA_KEY_PAGE_DOWN:
      return LogicalKey::PageDown;
    default:
      break;
  }
  // Letters and digits map by offset, which needs A to Z and Digit0 to Digit9 to be consecutive in
  // LogicalKey: 'C' gives A + 2. Lower-case codes fall through to Unknown.
  if (key >= 'A' && key <= 'Z') {
    return static_cast<LogicalKey>(static_cast<int>(LogicalKey::A) + (key - 'A'));
  }
  if (key >= '0' && key <= '9') {
    return static_cast<LogicalKey>(static_cast<int>(LogicalKey::Digit0) + (key - '0'));
  }
  return LogicalKey::Unknown;
}

}  // namespace

EngineBinding::EngineBinding(const TovelaAppInterface& engine) : engine_(engine) {
  // Holds the loop in a scope for the binding's whole life; the scope is the last thing the
  // destructor releases.
  scope_ = std::make_unique<async::EventLoop::Scope>(loop_);
  // The handler keeps its own share of alive_, so a wake that arrives once destruction has begun
  // posts nothing.
  loop_.setWakeHandler([alive = alive_, this] {
    if (alive->load()) wake();
  });
  const uint8_t* data = nullptr;
  size_t size = 0;
  engine_.locale_data(engine_.context, &data, &size);
  // Unreadable locale data is logged, and construction goes on without installing any.
  try {
    locale::installLocaleData(
        locale::LocaleData::parse(std::string_view(reinterpret_cast<const char*>(data), size)));
  } catch (const std::exception& error) {
    log(std::string("the locale data could not be read: ") + error.what());
  }
  // The services replaced here are put back by the destructor.
  previousMessenger_ = BinaryMessenger::setInstance(this);
  previousClipboard_ = controls::Clipboard::setInstance(this);
  // Made last, once the messenger and the clipboard point at this binding.
  view_ = std::make_unique<ui::ViewBinding>(*this);
}

EngineBinding::~EngineBinding() {
  // Cleared first so the wake handler and every outstanding reply closure from onMessage become
  // no-ops.
  alive_->store(false);
  view_.reset();  // unmounts the tree while the loop and the services still exist
  pendingSends_.clear();
  // Cancelled so the engine never calls back into a destroyed binding.
  if (loopTimer_) engine_.cancel_timer(engine_.context, loopTimer_);
  loop_.setWakeHandler(nullptr);
  BinaryMessenger::setInstance(previousMessenger_);
  controls::Clipboard::setInstance(previousClipboard_);
  scope_.reset();
}

EngineBinding* EngineBinding::instance() {
  return binding.get();
}

void EngineBinding::log(const std::string& line) const {
  engine_.log(engine_.context, line.data(), line.size());
}

// ---- The event loop, driven by the engine ---------------------------------------------

async::EventLoop::TimePoint EngineBinding::engineNow() const {
  return engineTime(engine_.now_us(engine_.context));
}

void EngineBinding::wake() {
  // Atomic because wakes may come from other threads; a burst of wakes posts a single drive task
  // until that task runs.
  if (drivePosted_.exchange(true)) return;
  engine_.post_task(
      engine_.context, [](void* self) { static_cast<EngineBinding*>(self)->drive(); }, this);
}

void EngineBinding::drive() {
  // Cleared before running so work woken during runReady posts a fresh drive.
  drivePosted_.store(false);
  loop_.runReady();
  scheduleLoopTimer();
}

void EngineBinding::scheduleLoopTimer() {
  const std::optional<async::EventLoop::TimePoint> due = loop_.nextTimerDue();
  // If the due time is unchanged, or there is still none, the engine timer already armed is right.
  if (due == loopTimerDue_) return;
  if (loopTimer_) engine_.cancel_timer(engine_.context, loopTimer_);
  loopTimer_ = 0;
  loopTimerDue_ = due;
  if (!due) return;
  // Rounds up so the engine timer never fires before the loop timer is due; an overdue timer gives
  // a negative wait, which is passed on as 0.
  const auto wait = std::chrono::ceil<std::chrono::microseconds>(*due - loop_.now()).count();
  loopTimer_ = engine_.start_timer(
      engine_.context, std::max<int64_t>(0, wait),
      [](void* self) {
        auto* binding = static_cast<EngineBinding*>(self);
        // Cleared before drive() so scheduleLoopTimer neither cancels this spent timer nor
        // mistakes the old due time for one still armed.
        binding->loopTimer_ = 0;
        binding->loopTimerDue_.reset();
        binding->drive();
      },
      this);
}

// ---- Frames -------------------------------------------------------------------------------

void EngineBinding::requestFrame() {
  engine_.request_frame(engine_.context);
}

void EngineBinding::onFrame(int64_t timeUs) {
  // Running the loop after drawing lets work queued by the frame run, and it re-arms the timer.
  view_->drawFrame(engineTime(timeUs));
  drive();
}

void EngineBinding::onMetrics(float width, float height, float scale) {
  view_->setWindowMetrics(ui::Size{width, height}, scale);
}

const EngineImage& EngineBinding::image(const std::string& asset) {
  auto it = images_.find(asset);
  // Each asset name is decoded once; a failure (id 0) is logged and cached as well, so it is not
  // retried.
  if (it == images_.end()) {
    EngineImage decoded;
    decoded.id =
        engine_.decode_image(engine_.context, asset.c_str(), &decoded.width, &decoded.height);
    if (!decoded.id) log("the image \"" + asset + "\" could not be decoded");
    it = images_.emplace(asset, decoded).first;
  }
  return it->second;
}

void EngineBinding::present(const ui::DisplayList& frame) {
  engine_.present_frame(engine_.context, &encoder_.encode(frame));
}

void EngineBinding::setCursor(ui::MouseCursor cursor) {
  // Only the text and click cursors have their own shapes; every other cursor shows the arrow.
  const int32_t shape = cursor == ui::MouseCursor::Text    ? TOVELA_CURSOR_IBEAM
                        : cursor == ui::MouseCursor::Click ? TOVELA_CURSOR_HAND
                                                           : TOVELA_CURSOR_ARROW;
  engine_.set_cursor(engine_.context, shape);
}

ui::TextMetrics EngineBinding::measure(std::string_view text, const ui::TextStyle& style,
                                       ui::TextDirection direction) {
  const TovelaFont font = fontOf(style);
  TovelaTextMetrics metrics{};
  engine_.measure_text(engine_.context, &font, text.data(), text.size(), directionOf(direction),
                       &metrics);
  return ui::TextMetrics{metrics.width, metrics.height, metrics.ascent};
}

std::vector<float> EngineBinding::caretOffsets(std::string_view text, const ui::TextStyle& style,
                                               ui::TextDirection direction) {
  // The engine counts caret positions in UTF-16 code units, the toolkit in code points:
  // a code point beyond U+FFFF is two units, and the position between them is skipped.
  std::vector<std::size_t> firstUnits;  // of each code point
  // For "a" followed by one code point above U+FFFF, firstUnits becomes 0, 1, 3 and units becomes
  // 3.
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const text::DecodedCodePoint decoded = text::decodeUtf8(text, i);
    firstUnits.push_back(units);
    units += decoded.codePoint > 0xFFFF ? 2 : 1;
    i += decoded.length;
  }
  firstUnits.push_back(units);

  const TovelaFont font = fontOf(style);
  // One offset per unit boundary, the end included.
  std::vector<float> unitOffsets(units + 1, 0.0f);
  const size_t given =
      engine_.caret_offsets(engine_.context, &font, text.data(), text.size(),
                            directionOf(direction), unitOffsets.data(), unitOffsets.size());
  // Any count other than the one asked for makes every offset zero.
  if (given != unitOffsets.size()) unitOffsets.assign(unitOffsets.size(), 0.0f);  // not shaped
  std::vector<float> offsets;
  offsets.reserve(firstUnits.size());
  // Keeps only the offsets at code-point starts plus the end. For the example above these are
  // units 0, 1 and 3, giving one offset per code point and one more.
  for (std::size_t unit : firstUnits) offsets.push_back(unitOffsets[unit]);
  return offsets;
}

// ---- Input --------------------------------------------------------------------------------

void EngineBinding::onPointer(const TovelaPointerEvent& event) {
  ui::PointerEvent out;
  out.position = ui::Offset{event.x, event.y};
  out.modifiers = modifiersOf(event.modifiers);
  out.button = buttonOf(event.button);
  // Any phase not listed, moves included, is reported as a move.
  switch (event.phase) {
    case TOVELA_POINTER_DOWN:
      out.kind = ui::PointerEventKind::Down;
      break;
    case TOVELA_POINTER_UP:
      out.kind = ui::PointerEventKind::Up;
      break;
    case TOVELA_POINTER_LEAVE:
      out.kind = ui::PointerEventKind::Exit;
      break;
    case TOVELA_POINTER_WHEEL:
      out.kind = ui::PointerEventKind::Wheel;
      out.button = ui::PointerButton::None;
      // The engine reports how the content moves; the toolkit how far it scrolls.
      out.scrollDelta = ui::Offset{-event.scroll_dx, -event.scroll_dy};
      break;
    default:
      out.kind = ui::PointerEventKind::Move;
      // A move carries one held button, chosen primary first, then secondary, then middle; none
      // held gives None.
      out.button = buttonOf(event.buttons & TOVELA_BUTTON_PRIMARY     ? TOVELA_BUTTON_PRIMARY
                            : event.buttons & TOVELA_BUTTON_SECONDARY ? TOVELA_BUTTON_SECONDARY
                            : event.buttons & TOVELA_BUTTON_MIDDLE    ? TOVELA_BUTTON_MIDDLE
                                                                      : 0);
      break;
  }
  view_->handlePointer(out);
}

void EngineBinding::onKey(const TovelaKeyEvent& event) {
  ui::KeyEvent out;
  // A released key is Up whatever the repeat flag says; a held key reported again is Repeat.
  out.action = !event.down    ? ui::KeyAction::Up
               : event.repeat ? ui::KeyAction::Repeat
                              : ui::KeyAction::Down;
  out.key = logicalKeyOf(event.key);
  out.modifiers = modifiersOf(event.modifiers);
  view_->handleKey(out);
}

void EngineBinding::onText(std::string_view utf8) {
  view_->handleText(utf8);
}

// ---- Channels -----------------------------------------------------------------------------

async::Future<Bytes> EngineBinding::send(const std::string& channel, Bytes message) {
  // Heap-held so its address stays valid, as the map key and as the engine's user data, until the
  // reply comes; the promise settles on loop_.
  auto pending =
      std::make_unique<PendingSend>(PendingSend{this, async::Promise<Bytes>(loop_), channel});
  PendingSend* key = pending.get();
  async::Future<Bytes> future = key->promise.future();
  pendingSends_.emplace(key, std::move(pending));
  engine_.send_message(engine_.context, channel.c_str(), message.data(), message.size(),
                       &EngineBinding::replyArrived, key);
  return future;
}

void EngineBinding::replyArrived(void* userData, int32_t status, const uint8_t* reply,
                                 size_t size) {
  auto* key = static_cast<PendingSend*>(userData);
  // Extracting takes the entry out of the map, so the PendingSend is freed when this function
  // returns, after its promise is settled.
  std::unique_ptr<PendingSend> pending =
      std::move(key->binding->pendingSends_.extract(key).mapped());
  if (status == TOVELA_REPLY_OK) {
    // A null reply yields empty bytes whatever size says.
    pending->promise.setValue(Bytes(reply, reply + (reply ? size : 0)));
  } else if (status == TOVELA_REPLY_NO_HANDLER) {
    pending->promise.setError(std::make_exception_ptr(
        ChannelError("no handler for the channel \"" + pending->channel + "\"")));
  } else {
    // Every other status is reported as the engine shutting down.
    pending->promise.setError(
        std::make_exception_ptr(ChannelError("the engine shut down before an answer came")));
  }
}

void EngineBinding::setHandler(const std::string& channel, Handler handler) {
  // An empty handler removes the channel's handler.
  if (handler) {
    handlers_[channel] = std::move(handler);
  } else {
    handlers_.erase(channel);
  }
}

void EngineBinding::onMessage(const char* channel, const uint8_t* data, size_t size,
                              TovelaAppReplyRef reply) {
  auto it = handlers_.find(channel);
  if (it == handlers_.end()) {
    // No handler: the engine is answered at once with status 0 and no bytes.
    if (reply) engine_.respond(engine_.context, reply, 0, nullptr, 0);
    return;
  }
  auto answered = std::make_shared<bool>(false);
  // The closure copies the interface so it needs no binding. answered lets only the first answer
  // through, and alive stops answers once the binding is destroyed.
  Reply answer = [alive = alive_, engine = engine_, reply, answered](Bytes bytes) {
    if (!reply || *answered || !alive->load()) return;
    *answered = true;
    engine.respond(engine.context, reply, 1, bytes.data(), bytes.size());
  };
  Handler handler = it->second;  // the handler may replace itself
  handler(Bytes(data, data + size), std::move(answer));
}

// ---- Clipboard ----------------------------------------------------------------------------

void EngineBinding::setText(std::string text) {
  engine_.clipboard_set_text(engine_.context, text.data(), text.size());
}

void EngineBinding::getText(TextCallback done) {
  // The first call, with no buffer, only asks for the length. Zero length reports no text, so
  // empty text and no text look alike.
  const size_t length = engine_.clipboard_get_text(engine_.context, nullptr, 0);
  if (length == 0) {
    done(std::nullopt);
    return;
  }
  std::string text(length + 1, '\0');
  const size_t copied = engine_.clipboard_get_text(engine_.context, text.data(), text.size());
  // The buffer is one byte longer than the length. The result keeps at most length bytes, and
  // fewer if the second call copied fewer.
  text.resize(std::min(copied, length));
  done(std::move(text));
}

// ---- The exports' helpers -----------------------------------------------------------------

namespace {

template <typename Step>
void guard(void* app, const char* what, Step&& step) {
  auto& target = *static_cast<EngineBinding*>(app);
  try {
    step(target);
  } catch (...) {
    target.log(std::string("handling ") + what +
               " failed: " + async::describeError(std::current_exception()));
  }
}

}  // namespace

int32_t attach(const TovelaAppInterface* engine, TovelaAppCallbacks* callbacks) {
  // Rejects a null interface, another version, or a struct smaller than this build expects,
  // returning 1.
  if (!engine || engine->version != TOVELA_APP_INTERFACE_VERSION ||
      engine->struct_size < sizeof(TovelaAppInterface)) {
    return 1;
  }
  binding = std::make_unique<EngineBinding>(*engine);
  // Every callback gets this pointer back as app and casts it to the binding.
  callbacks->app = binding.get();
  // No exception may leave a callback into the engine: each is reported and dropped.
  callbacks->frame = [](void* app, int64_t time) {
    guard(app, "a frame", [&](EngineBinding& b) { b.onFrame(time); });
  };
  callbacks->metrics = [](void* app, float width, float height, float scale) {
    guard(app, "new window metrics", [&](EngineBinding& b) { b.onMetrics(width, height, scale); });
  };
  callbacks->pointer = [](void* app, const TovelaPointerEvent* event) {
    guard(app, "a pointer event", [&](EngineBinding& b) { b.onPointer(*event); });
  };
  callbacks->key = [](void* app, const TovelaKeyEvent* event) {
    guard(app, "a key event", [&](EngineBinding& b) { b.onKey(*event); });
  };
  callbacks->text_input = [](void* app, const char* text, size_t length) {
    guard(app, "text input", [&](EngineBinding& b) { b.onText(std::string_view(text, length)); });
  };
  // Focus changes are ignored.
  callbacks->focus = [](void*, int32_t) {};
  callbacks->message = [](void* app, const char* channel, const uint8_t* data, size_t size,
                          TovelaAppReplyRef reply) {
    guard(app, "a channel message",
          [&](EngineBinding& b) { b.onMessage(channel, data, size, reply); });
  };
  // Destroying the binding restores the previous messenger and clipboard and cancels the loop
  // timer.
  callbacks->shutdown = [](void*) { binding.reset(); };
  return TOVELA_APP_OK;
}

// Runs step and catches anything it throws. Failures are logged through the binding while one
// exists; otherwise they are reported as uncaught errors.
void runGuarded(const char* what, const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    const std::string line =
        std::string(what) + " failed: " + async::describeError(std::current_exception());
    if (EngineBinding* engine = EngineBinding::instance()) {
      engine->log(line);
    } else {
      async::reportUncaughtError(std::current_exception());
    }
  }
}

}  // namespace tovela::engine_binding
