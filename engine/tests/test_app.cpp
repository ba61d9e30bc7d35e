// A small application library for the engine's tests. It speaks plain bytes:
//   "app.echo"    answers every message with the message itself;
//   "app.forward" sends the message on to the native channel named "native.echo" (or,
//                 for a message that starts with '!', to "native.missing", with '?'
//                 to "native.hold") and reports
//                 the answer on "test.report" as one status byte and the answer;
//   "app.timers"  starts timers of 30 ms and 10 ms and posts a task from a worker
//                 thread, then reports the order they ran in and whether each ran on
//                 the UI thread ("task:ui,timer10:ui,timer30:ui");
//   "app.later"   starts a 1 s timer that counts into TestAppLateTimerRuns;
//   "app.carets"  answers with the caret offsets of the message's text as a right-to-left
//                 run of 20 px Vazirmatn, then the widths of its prefixes at each code
//                 point: "o0 o1 ... on|w0 w1 ... wn";
//   "app.chain"   starts a chain of 200 timers, each started by the one before with a
//                 delay of zero (always due), counting into TestAppChainRuns;
//   anything else is answered "not handled".
// Every frame presents a blue rectangle, a text and a button. Counters are exported
// so that a test which keeps the library loaded can read them after shutdown.
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tovela_app_interface.h"

#define TEST_APP_EXPORT extern "C" __declspec(dllexport)
#define TEST_APP_COUNTER __declspec(dllexport)

extern "C" {
TEST_APP_COUNTER int TestAppLateTimerRuns = 0;
}
extern "C" {
TEST_APP_COUNTER int TestAppShutdowns = 0;
}
extern "C" {
TEST_APP_COUNTER int TestAppMainRuns = 0;
}
extern "C" {
TEST_APP_COUNTER int TestAppRegistrantRuns = 0;
}
extern "C" {
TEST_APP_COUNTER int TestAppCallsAfterShutdown = 0;
}
extern "C" {
TEST_APP_COUNTER int TestAppChainRuns = 0;
}

namespace {

const TovelaAppInterface* engine = nullptr;
DWORD uiThread = 0;
std::string timerOrder;
int timerRuns = 0;
bool shutDown = false;

void countIfShutDown() {
  if (shutDown) ++TestAppCallsAfterShutdown;
}

void report(const std::string& text) {
  engine->send_message(engine->context, "test.report",
                       reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr,
                       nullptr);
}

void noteRun(const char* name) {
  if (!timerOrder.empty()) timerOrder += ",";
  timerOrder += name;
  timerOrder += GetCurrentThreadId() == uiThread ? ":ui" : ":other";
  if (++timerRuns == 3) report(timerOrder);
}

void frame(void*, int64_t) {
  static const char kText[] = "Hello";
  static const char kButton[] = "Press";
  TovelaDrawCommand commands[4] = {};
  commands[0].op = TOVELA_DRAW_RECT;
  commands[0].rect = {10, 10, 100, 50};
  commands[0].color = 0xFF1565C0;
  commands[1].op = TOVELA_DRAW_TEXT;
  commands[1].rect = {10, 80, 200, 30};
  commands[1].color = 0xFF000000;
  commands[1].text = kText;
  commands[1].text_length = 5;
  commands[1].font = {"Tahoma", 16, 400, 0};
  commands[2].op = TOVELA_DRAW_SEMANTICS;
  commands[2].rect = {10, 10, 100, 50};
  commands[2].role = TOVELA_ROLE_BUTTON;
  commands[2].text = kButton;
  commands[2].text_length = 5;
  commands[2].enabled = 1;
  commands[3].op = TOVELA_DRAW_SEMANTICS;
  commands[3].rect = {10, 80, 40, 20};
  commands[3].role = TOVELA_ROLE_TEXT;
  commands[3].text = kText;
  commands[3].text_length = 5;
  commands[3].enabled = 1;
  TovelaDisplayList list{};
  list.background = 0xFFFFFFFF;
  list.commands = commands;
  list.command_count = 4;
  engine->present_frame(engine->context, &list);
}

constexpr int kChainLength = 200;

void chainLink(void* left) {
  ++TestAppChainRuns;
  const auto more = reinterpret_cast<intptr_t>(left) - 1;
  if (more > 0) engine->start_timer(engine->context, 0, chainLink, reinterpret_cast<void*>(more));
}

void forwarded(void* userData, int32_t status, const uint8_t* reply, size_t size) {
  (void)userData;
  countIfShutDown();
  std::string text(1, static_cast<char>('0' + status));
  if (reply) text.append(reinterpret_cast<const char*>(reply), size);
  report(text);
}

std::string caretReport(const std::string& text) {
  const TovelaFont font{"Vazirmatn", 20, 400, 0};
  std::vector<float> offsets(text.size() + 1);
  const size_t count = engine->caret_offsets(engine->context, &font, text.data(), text.size(),
                                             TOVELA_TEXT_RTL, offsets.data(), offsets.size());
  offsets.resize(count < offsets.size() ? count : offsets.size());
  std::string report;
  for (float x : offsets) report += std::to_string(x) + " ";
  report += "|";
  for (size_t end = 0; end <= text.size(); ++end) {
    if (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
    TovelaTextMetrics metrics{};
    engine->measure_text(engine->context, &font, text.data(), end, TOVELA_TEXT_RTL, &metrics);
    report += std::to_string(metrics.width) + " ";
  }
  return report;
}

void message(void*, const char* channel, const uint8_t* data, size_t size,
             TovelaAppReplyRef reply) {
  const std::string name = channel;
  if (name == "app.echo") {
    if (reply) engine->respond(engine->context, reply, 1, data, size);
    return;
  }
  if (name == "app.carets") {
    const std::string report = caretReport(std::string(reinterpret_cast<const char*>(data), size));
    if (reply) {
      engine->respond(engine->context, reply, 1, reinterpret_cast<const uint8_t*>(report.data()),
                      report.size());
    }
    return;
  }
  const bool known = name == "app.forward" || name == "app.timers" || name == "app.later" ||
                     name == "app.chain";
  if (reply) engine->respond(engine->context, reply, known ? 1 : 0, nullptr, 0);
  if (name == "app.forward") {
    const char* target = size > 0 && data[0] == '!'   ? "native.missing"
                         : size > 0 && data[0] == '?' ? "native.hold"
                                                      : "native.echo";
    engine->send_message(engine->context, target, data, size, forwarded, nullptr);
  } else if (name == "app.timers") {
    timerOrder.clear();
    timerRuns = 0;
    engine->start_timer(
        engine->context, 30000, [](void*) { noteRun("timer30"); }, nullptr);
    engine->start_timer(
        engine->context, 10000, [](void*) { noteRun("timer10"); }, nullptr);
    std::thread([] {
      engine->post_task(
          engine->context, [](void*) { noteRun("task"); }, nullptr);
    }).join();
  } else if (name == "app.later") {
    engine->start_timer(
        engine->context, 1000000, [](void*) { ++TestAppLateTimerRuns; }, nullptr);
  } else if (name == "app.chain") {
    engine->start_timer(engine->context, 0, chainLink, reinterpret_cast<void*>(kChainLength));
  }
}

}  // namespace

TEST_APP_EXPORT int32_t TovelaAppAttach(const TovelaAppInterface* api,
                                        TovelaAppCallbacks* callbacks) {
  engine = api;
  uiThread = GetCurrentThreadId();
  shutDown = false;
  callbacks->frame = [](void* app, int64_t time) {
    countIfShutDown();
    frame(app, time);
  };
  callbacks->metrics = [](void*, float, float, float) { countIfShutDown(); };
  callbacks->message = [](void* app, const char* channel, const uint8_t* data, size_t size,
                          TovelaAppReplyRef reply) {
    countIfShutDown();
    message(app, channel, data, size, reply);
  };
  callbacks->shutdown = [](void*) {
    ++TestAppShutdowns;
    shutDown = true;
  };
  return TOVELA_APP_OK;
}

TEST_APP_EXPORT void TovelaAppRegisterPlugins(void) {
  ++TestAppRegistrantRuns;
}

TEST_APP_EXPORT void TovelaAppMain(int32_t, const char**) {
  ++TestAppMainRuns;
  engine->request_frame(engine->context);
}
