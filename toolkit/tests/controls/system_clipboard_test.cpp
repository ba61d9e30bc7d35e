// The platform clipboard of the Windows build (run under Wine in the test suite).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tovela/controls/clipboard.h"

namespace tovela::controls {
namespace {

#ifdef _WIN32
TEST(SystemClipboard, RoundTripsPersianAndLatinText) {
  Clipboard& clipboard = systemClipboard();
  const std::string text = "TVL-ABC123 \u062E\u0627\u0646\u0647";  // ... خانه
  clipboard.setText(text);
  std::optional<std::string> read;
  clipboard.getText([&](std::optional<std::string> t) { read = std::move(t); });
  EXPECT_EQ(read, text);
}
#endif

TEST(Clipboard, TheInstalledClipboardReplacesTheSystemOneUntilRemoved) {
  MemoryClipboard memory;
  Clipboard* previous = Clipboard::setInstance(&memory);
  Clipboard::instance().setText("copied");
  EXPECT_EQ(memory.text(), "copied");
  Clipboard::setInstance(previous);
  EXPECT_NE(&Clipboard::instance(), &memory);
}

}  // namespace
}  // namespace tovela::controls
