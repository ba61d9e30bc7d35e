// The main thread's message loop against a message source that the test scripts.
#include "message_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovela::host {
namespace {

// What the scripted source answers, call by call, and how often it was asked.
std::vector<BOOL> answers;
size_t asked = 0;

BOOL WINAPI ScriptedGetMessage(LPMSG message, HWND, UINT, UINT) {
  *message = MSG{};
  message->message = WM_NULL;
  return answers[asked++];
}

TEST(MessageLoopTest, EndsAtTheQuitMessageOrWhenGettingAMessageFails) {
  struct Case {
    std::vector<BOOL> answers;
    bool quit;
  };
  const Case cases[] = {
      {{1, 1, 0}, true},
      {{0}, true},
      {{1, -1}, false},
      {{-1}, false},
  };
  for (const Case& c : cases) {
    answers = c.answers;
    asked = 0;
    EXPECT_EQ(RunMessageLoop(ScriptedGetMessage), c.quit) << answers.size() << " answers";
    EXPECT_EQ(asked, c.answers.size()) << "the loop ends at the first 0 or -1";
  }
}

}  // namespace
}  // namespace tovela::host
