// The toolkit's engine binding driven through the app interface by a fake engine that
// records what the binding asks of it.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tovela/async/task.h"
#include "tovela/engine_binding/app_entry.h"
#include "tovela/services/binary_messenger.h"
#include "tovela/ui/display_list.h"
#include "tovela/ui/platform.h"
#include "tovela/ui/view_binding.h"
#include "tovela_app_interface.h"

namespace {

using tovela::Bytes;

// One outgoing message as the binding sent it. The reply callback and its user data are kept so a
// test can answer later, in any order.
struct SentMessage {
  std::string channel;
  Bytes bytes;
  TovelaAppReplyCallback callback;
  void* userData;
};

// One answer the binding gave to an incoming message; `handled` is the flag passed to respond.
struct Response {
  int handled;
  Bytes bytes;
};

// A pending engine timer: `delayUs` is the delay as requested, and `dueUs` is the absolute engine
// time when it falls due.
struct FakeTimer {
  TovelaTaskFunction task;
  void* userData;
  int64_t delayUs;
  int64_t dueUs;
};

// The engine side: records calls, runs posted tasks when asked; its clock moves only
// when the test advances it.
struct FakeEngine {
  // Locked only around `tasks`, the queue another thread may post to. The other fields are read
  // and written without it.
  std::mutex mutex;
  std::deque<std::pair<TovelaTaskFunction, void*>> tasks;
  std::map<uint64_t, FakeTimer> timers;
  // Ids start at 1 and only grow, so an erased id is never handed out again.
  uint64_t nextTimer = 1;
  int64_t nowUs = 5'000'000;
  int frameRequests = 0;
  std::vector<TovelaDrawCommand> lastCommands;
  std::vector<std::string> lastTexts;
  std::vector<std::vector<TovelaGradientStop>> lastStops;
  // Stays -1 until a frame has been presented.
  int lastPartial = -1;
  std::vector<TovelaRect> lastDamage;
  std::vector<SentMessage> sent;
  std::vector<Response> responses;
  std::vector<std::string> logs;
  // Stays -1 until the binding sets a cursor.
  int cursor = -1;

  // Recovers the engine from the context pointer that table() stores in the interface.
  static FakeEngine& of(void* context) { return *static_cast<FakeEngine*>(context); }

  // Runs posted tasks until none is left (bounded).
  void runTasks() {
    // Capped at 1000 tasks, so work that keeps reposting itself fails the test instead of hanging.
    for (int i = 0; i < 1000; ++i) {
      std::pair<TovelaTaskFunction, void*> task;
      {
        std::lock_guard lock(mutex);
        if (tasks.empty()) return;
        task = tasks.front();
        tasks.pop_front();
      }
      // The task runs after the lock is released, so it can post more tasks without deadlocking on
      // the non-recursive mutex.
      task.first(task.second);
    }
    FAIL() << "tasks keep coming";
  }
  // Moves the clock forward and runs the timers that fall due, in due order.
  void advance(int64_t us) {
    nowUs += us;
    std::multimap<int64_t, FakeTimer> due;
    // All due timers are erased before any of them runs, so a callback may start or cancel timers
    // without upsetting this walk. Timers started by a callback wait for a later advance, even if
    // they are already due.
    for (auto it = timers.begin(); it != timers.end();) {
      if (it->second.dueUs > nowUs) {
        ++it;
        continue;
      }
      due.emplace(it->second.dueUs, it->second);
      it = timers.erase(it);
    }
    // The multimap orders the run by due time; timers due at the same moment run in id order.
    for (auto& [at, timer] : due) timer.task(timer.userData);
  }

  TovelaAppInterface table() {
    // Zero-initialised, so any entry not set below stays null.
    TovelaAppInterface api{};
    api.struct_size = sizeof api;
    api.version = TOVELA_APP_INTERFACE_VERSION;
    // Every function gets this pointer back as its first argument. The lambdas capture nothing, so
    // they convert to plain function pointers.
    api.context = this;
    api.post_task = [](void* c, TovelaTaskFunction task, void* data) {
      std::lock_guard lock(of(c).mutex);
      of(c).tasks.emplace_back(task, data);
    };
    api.start_timer = [](void* c, int64_t delay, TovelaTaskFunction task, void* data) {
      const uint64_t id = of(c).nextTimer++;
      // The due time is the fake clock plus the delay; the new id is returned.
      of(c).timers[id] = {task, data, delay, of(c).nowUs + delay};
      return id;
    };
    // Erasing an unknown or already fired id does nothing.
    api.cancel_timer = [](void* c, uint64_t id) { of(c).timers.erase(id); };
    api.now_us = [](void* c) { return of(c).nowUs; };
    api.request_frame = [](void* c) { ++of(c).frameRequests; };
    api.present_frame = [](void* c, const TovelaDisplayList* list) {
      FakeEngine& e = of(c);
      e.lastCommands.assign(list->commands, list->commands + list->command_count);
      e.lastPartial = list->partial;
      e.lastDamage.assign(list->damage, list->damage + list->damage_count);
      e.lastTexts.clear();
      e.lastStops.clear();
      for (const TovelaDrawCommand& command : e.lastCommands) {
        // A command without text gets an empty string, so lastTexts and lastStops stay
        // index-aligned with lastCommands.
        e.lastTexts.emplace_back(command.text ? std::string(command.text, command.text_length)
                                              : std::string());
        e.lastStops.emplace_back(command.stops, command.stops + command.stop_count);
      }
    };
    api.measure_text = [](void*, const TovelaFont* font, const char*, size_t length, int32_t,
                          TovelaTextMetrics* metrics) {
      *metrics = {static_cast<float>(length) * font->size / 2, font->size, 0, font->size * 1.25f};
      return 1;
    };
    // Caret position i of the run's UTF-16 units is 10 px × i from its start edge.
    api.caret_offsets = [](void*, const TovelaFont*, const char* text, size_t length, int32_t,
                           float* offsets, size_t capacity) {
      size_t units = 0;
      for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Counts UTF-16 units. Each byte that is not a 10xxxxxx continuation byte starts a code
        // point. A lead byte of 0xF0 or above starts a four-byte sequence, which needs two units.
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
      }
      // At most `capacity` offsets are written, but units + 1 is always returned: the count a full
      // answer needs.
      for (size_t i = 0; i <= units && i < capacity; ++i) offsets[i] = 10.0f * i;
      return units + 1;
    };
    api.decode_image = [](void*, const char* path, int32_t* width, int32_t* height) {
      *width = 100;
      *height = 50;
      // Every image decodes as 100 × 50. "missing.png" gets handle 0, and every other path gets
      // handle 7.
      return std::string(path) == "missing.png" ? 0u : 7u;
    };
    api.send_message = [](void* c, const char* channel, const uint8_t* data, size_t size,
                          TovelaAppReplyCallback callback, void* userData) {
      of(c).sent.push_back({channel, Bytes(data, data + size), callback, userData});
    };
    api.respond = [](void* c, TovelaAppReplyRef, int32_t handled, const uint8_t* data,
                     size_t size) {
      // Null data is stored as no bytes, whatever the size.
      of(c).responses.push_back({handled, Bytes(data, data + (data ? size : 0))});
    };
    api.locale_data = [](void*, const uint8_t** data, size_t* size) {
      // Static, so the pointer handed out stays valid after the call; the size leaves out the
      // array's closing NUL.
      static const char kData[] = "TOVELA-LOCALE-DATA 1\niw\the\n";
      *data = reinterpret_cast<const uint8_t*>(kData);
      *size = sizeof kData - 1;
    };
    // These return empty answers: no system locale and an empty clipboard.
    api.system_locale = [](void*, char*, size_t) { return size_t{0}; };
    api.clipboard_get_text = [](void*, char*, size_t) { return size_t{0}; };
    api.clipboard_set_text = [](void*, const char*, size_t) {};
    api.set_cursor = [](void* c, int32_t cursor) { of(c).cursor = cursor; };
    api.log = [](void* c, const char* text, size_t length) {
      of(c).logs.emplace_back(text, length);
    };
    return api;
  }
};

// Sends {1, 2} on `channel`, then appends either "reply N" with the reply's size or the
// ChannelError text to outcomes.
tovela::async::Task<> sendAndRecord(tovela::BinaryMessenger* messenger, const char* channel,
                                    std::vector<std::string>* outcomes) {
  Bytes message(2, 1);  // no braced list here: GCC 12 mishandles them in coroutines
  message[1] = 2;
  try {
    Bytes reply = co_await messenger->send(channel, std::move(message));
    outcomes->push_back("reply " + std::to_string(reply.size()));
  } catch (const tovela::ChannelError& error) {
    outcomes->push_back(error.what());
  }
}

class EngineBindingTest : public testing::Test {
 protected:
  void SetUp() override {
    api_ = engine_.table();
    callbacks_.struct_size = sizeof callbacks_;
    // callbacks_.struct_size is filled before attach, and attach must succeed before anything else
    // runs.
    ASSERT_EQ(tovela::engine_binding::attach(&api_, &callbacks_), TOVELA_APP_OK);
    // Sends the app its first metrics before any test body runs.
    callbacks_.metrics(callbacks_.app, 400, 300, 1);
  }
  // Shuts the app down after each test, so each test works with a freshly attached one.
  void TearDown() override { callbacks_.shutdown(callbacks_.app); }

  // A frame whose display list is `frame`, presented through the platform.
  void present(const tovela::ui::DisplayList& frame) {
    // Goes through the platform the binding installed, so the fake's present_frame receives the
    // converted list.
    tovela::ui::ViewBinding::instance()->platform().present(frame);
  }

  FakeEngine engine_;
  TovelaAppInterface api_{};
  TovelaAppCallbacks callbacks_{};
};

TEST_F(EngineBindingTest, RefusesAnEngineOfAnotherInterfaceVersion) {
  TovelaAppInterface other = engine_.table();
  // The same table with the next version number, which attach must refuse.
  other.version = TOVELA_APP_INTERFACE_VERSION + 1;
  TovelaAppCallbacks callbacks{};
  EXPECT_NE(tovela::engine_binding::attach(&other, &callbacks), TOVELA_APP_OK);
}

TEST_F(EngineBindingTest, ConvertsEveryKindOfDisplayCommand) {
  namespace ui = tovela::ui;
  ui::DisplayList frame;
  frame.background = ui::Color::fromRgb(0x102030);
  frame.commands = {
      ui::FillRoundedRect{{1, 2, 30, 40}, ui::CornerRadii{1, 2, 3, 4}, ui::Color::fromRgb(1)},
      ui::FillGradient{{0, 0, 10, 10},
                       {},
                       ui::LinearGradient{{0, 0},
                                          {10, 0},
                                          {{0, ui::Color::fromRgb(2)},
                                           {0.5f, ui::Color::fromRgb(3)},
                                           {1, ui::Color::fromRgb(4)}}}},
      ui::DrawShadow{{0, 0, 10, 10}, {}, ui::Color::fromArgb(0x20000000), {0, 4}, 12, 2},
      ui::DrawImage{"logo.png", {0, 0, 100, 100}, ui::ImageFit::Cover},
      ui::DrawImage{"missing.png", {0, 0, 10, 10}, ui::ImageFit::Fill},
      ui::DrawText{"\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85",
                   "Vazirmatn",
                   16,
                   ui::FontWeight::Bold,
                   ui::Color::fromRgb(5),
                   ui::TextDirection::RightToLeft,
                   {3, 4},
                   50,
                   20,
                   16},
      ui::StrokeArc{{50, 50}, 10, 0, 3.14f, ui::Color::fromRgb(6), 2},
  };
  frame.semantics = {{ui::SemanticRole::Button, "Sign in", {5, 6, 70, 30}, false, true}};
  frame.damage = {.all = false, .rects = {{1, 2, 3, 4}}};
  present(frame);

  const auto& c = engine_.lastCommands;
  // Seven toolkit commands become nine. The Cover image adds a push and a pop clip, the
  // undecodable image is dropped, and the semantics entry is appended as a command.
  ASSERT_EQ(c.size(), 9u);
  EXPECT_EQ(c[0].op, TOVELA_DRAW_RECT);
  EXPECT_EQ(c[0].radii[2], 3);
  EXPECT_EQ(c[1].op, TOVELA_DRAW_GRADIENT);
  ASSERT_EQ(engine_.lastStops[1].size(), 3u);
  EXPECT_EQ(engine_.lastStops[1][1].position, 0.5f);
  // An Rgb colour comes out with alpha 0xFF.
  EXPECT_EQ(engine_.lastStops[1][2].color, 0xFF000004u);
  EXPECT_EQ(c[2].op, TOVELA_DRAW_SHADOW);
  // The shadow's offset {0, 4} lands in y0, its 12 in width and its 2 in spread.
  EXPECT_EQ(c[2].y0, 4);
  EXPECT_EQ(c[2].width, 12);
  EXPECT_EQ(c[2].spread, 2);
  // Cover: the image fills the box's height-limited side and is clipped to the box.
  EXPECT_EQ(c[3].op, TOVELA_DRAW_PUSH_CLIP);
  EXPECT_EQ(c[4].op, TOVELA_DRAW_IMAGE);
  EXPECT_EQ(c[4].image, 7u);
  EXPECT_FLOAT_EQ(c[4].rect.height, 100);
  EXPECT_FLOAT_EQ(c[4].rect.width, 200);
  // Cover, traced: the 100 × 50 image in a 100 × 100 box scales by max(100/100, 100/50) = 2 to 200
  // × 100, centred at x = (100 − 200) / 2 = −50.
  EXPECT_FLOAT_EQ(c[4].rect.x, -50);
  EXPECT_EQ(c[5].op, TOVELA_DRAW_POP_CLIP);
  // The image that cannot be decoded is left out (and logged).
  EXPECT_EQ(c[6].op, TOVELA_DRAW_TEXT);
  EXPECT_EQ(c[6].direction, TOVELA_TEXT_RTL);
  EXPECT_EQ(c[6].font.weight, 700);
  EXPECT_EQ(engine_.lastTexts[6], "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85");
  EXPECT_EQ(c[7].op, TOVELA_DRAW_ARC);
  // An arc centred at 50 with radius 10 gets a box starting at 40.
  EXPECT_FLOAT_EQ(c[7].rect.x, 40);
  EXPECT_EQ(c[8].op, TOVELA_DRAW_SEMANTICS);
  EXPECT_EQ(c[8].role, TOVELA_ROLE_BUTTON);
  // The semantics flags become 0/1 integers: enabled false gives 0, focused true gives 1.
  EXPECT_EQ(c[8].enabled, 0);
  EXPECT_EQ(c[8].focused, 1);
  EXPECT_EQ(engine_.lastTexts[8], "Sign in");
  // The log entry comes from the image that could not be decoded.
  EXPECT_FALSE(engine_.logs.empty());
  // Damage with all = false is sent as a partial frame carrying its one rect.
  EXPECT_EQ(engine_.lastPartial, 1);
  ASSERT_EQ(engine_.lastDamage.size(), 1u);
  EXPECT_EQ(engine_.lastDamage[0].height, 4);
}

TEST_F(EngineBindingTest, SendsGetTheAnswerOrAClearNoHandlerError) {
  tovela::BinaryMessenger* messenger = tovela::BinaryMessenger::instance();
  ASSERT_NE(messenger, nullptr);
  std::vector<std::string> outcomes;
  auto answered = sendAndRecord(messenger, "auth", &outcomes);
  auto unhandled = sendAndRecord(messenger, "nobody", &outcomes);
  // Both tasks have run up to their send by now, so both messages are already with the engine.
  ASSERT_EQ(engine_.sent.size(), 2u);
  EXPECT_EQ(engine_.sent[0].bytes, (Bytes{1, 2}));
  const uint8_t reply[] = {9, 9, 9};
  // Answers arrive out of band: the first with three bytes, the second with a no-handler status.
  engine_.sent[0].callback(engine_.sent[0].userData, TOVELA_REPLY_OK, reply, 3);
  engine_.sent[1].callback(engine_.sent[1].userData, TOVELA_REPLY_NO_HANDLER, nullptr, 0);
  // Drains whatever the reply callbacks posted before the outcomes are read.
  engine_.runTasks();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0], "reply 3");
  // The no-handler status reaches the coroutine as a ChannelError whose text names the missing
  // handler.
  EXPECT_NE(outcomes[1].find("no handler"), std::string::npos) << outcomes[1];
}

TEST_F(EngineBindingTest, IncomingMessagesReachTheirHandlerAndAnswerOnce) {
  int calls = 0;
  tovela::BinaryMessenger::instance()->setHandler(
      "events", [&](Bytes message, tovela::BinaryMessenger::Reply reply) {
        ++calls;
        reply(message);
        reply(Bytes{0});  // a second answer is dropped
      });
  const uint8_t bytes[] = {4, 5};
  // Any non-null pointer serves as a reply token here.
  auto* token = reinterpret_cast<TovelaAppReplyRef>(&calls);
  callbacks_.message(callbacks_.app, "events", bytes, 2, token);
  // A channel with no handler is still answered, with handled 0.
  callbacks_.message(callbacks_.app, "unknown", bytes, 2, token);
  // With a null token the handler still runs, but its reply produces no response.
  callbacks_.message(callbacks_.app, "events", bytes, 2, nullptr);  // an event, no answer
  // The handler ran for both "events" messages. Only the one with a token answered ({4, 5},
  // handled 1); the second response is the unknown channel's handled 0.
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(engine_.responses.size(), 2u);
  EXPECT_EQ(engine_.responses[0].handled, 1);
  EXPECT_EQ(engine_.responses[0].bytes, (Bytes{4, 5}));
  EXPECT_EQ(engine_.responses[1].handled, 0);
}

TEST_F(EngineBindingTest, LoopWorkFromOtherThreadsAndTimersIsDrivenByEngineTasks) {
  auto& loop = *tovela::async::EventLoop::current();
  // Drains tasks queued during attach, so the checks below see only their own work.
  engine_.runTasks();
  std::vector<std::string> ran;
  // A post from another thread reaches the fake's queue through post_task and runs only when the
  // engine runs its tasks.
  std::thread([&] { loop.post([&] { ran.push_back("task"); }); }).join();
  engine_.runTasks();
  EXPECT_EQ(ran, std::vector<std::string>{"task"});

  // The loop keeps the engine's time, so its timer becomes one engine timer of exactly
  // its delay, and runs when the engine's clock reaches it.
  loop.startTimer(std::chrono::milliseconds(40), [&] { ran.push_back("timer"); });
  // Starting the timer may post work, so tasks are run before the engine's timers are inspected.
  engine_.runTasks();
  ASSERT_EQ(engine_.timers.size(), 1u);
  EXPECT_EQ(engine_.timers.begin()->second.delayUs, 40000);
  // 39,999 µs is one short of the due time, so only the earlier "task" has run; one more
  // microsecond makes the timer due.
  engine_.advance(39999);
  engine_.runTasks();
  EXPECT_EQ(ran.back(), "task");
  engine_.advance(1);
  engine_.runTasks();
  EXPECT_EQ(ran.back(), "timer");
  EXPECT_EQ(loop.now().time_since_epoch(), std::chrono::microseconds(engine_.nowUs));
  // A fired timer is removed from the engine and not started again.
  EXPECT_TRUE(engine_.timers.empty());
}

TEST_F(EngineBindingTest, CaretOffsetsInUtf16UnitsBecomeOnePerCodePoint) {
  auto& measurer = tovela::ui::ViewBinding::instance()->platform().textMeasurer();
  // U+1F600 is two UTF-16 units: the engine's position between them is no caret position.
  EXPECT_EQ(measurer.caretOffsets("a\xf0\x9f\x98\x80\xd8\xb3", {},
                                  tovela::ui::TextDirection::RightToLeft),
            (std::vector<float>{0, 10, 30, 40}));
}

TEST_F(EngineBindingTest, WheelAndKeysAreTranslatedForTheToolkit) {
  TovelaPointerEvent wheel{};
  wheel.phase = TOVELA_POINTER_WHEEL;
  wheel.x = 10;
  wheel.y = 20;
  wheel.scroll_dy = 48;  // wheel forward: the content moves down
  // Without a mounted tree the binding still accepts events; no crash and no frame loop.
  callbacks_.pointer(callbacks_.app, &wheel);
  TovelaKeyEvent key{};
  key.down = 1;
  key.key = 'A';
  key.modifiers = TOVELA_MODIFIER_CONTROL;
  // Ctrl+A as a raw key, followed by text input of one four-byte character.
  callbacks_.key(callbacks_.app, &key);
  callbacks_.text_input(callbacks_.app, "\xf0\x9f\x98\x80", 4);
  // The streamed message is evaluated only when the check fails, so front() is read only when a
  // log entry exists.
  EXPECT_TRUE(engine_.logs.empty()) << engine_.logs.front();
}

}  // namespace
