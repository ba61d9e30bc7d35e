// The system's link handlers under Windows: a scheme registered for a test
// program, an unknown scheme, and a malformed link.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "link_check.h"

namespace tovela::plugins {
namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* kScheme = L"tovela-linktest";

std::filesystem::path besideTheTest(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path() / name;
}

void setValue(HKEY key, const wchar_t* name, const std::wstring& value) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

class SystemHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HKEY_CLASSES_ROOT\<scheme> with "URL Protocol" and an open command.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kScheme, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    setValue(key, nullptr, L"URL:Tovela link test");
    setValue(key, L"URL Protocol", L"");
    HKEY command = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key, L"shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &command, nullptr),
              ERROR_SUCCESS);
    setValue(command, nullptr, L"\"" + besideTheTest(L"link_target.exe").wstring() + L"\" \"%1\"");
    RegCloseKey(command);
    RegCloseKey(key);

    out_ = std::filesystem::temp_directory_path() / "tovela-link-target.txt";
    std::filesystem::remove(out_);
    SetEnvironmentVariableW(L"TOVELA_LINK_TARGET_OUT", out_.wstring().c_str());
  }

  void TearDown() override {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kScheme);
    std::filesystem::remove(out_);
  }

  std::filesystem::path out_;
};

TEST_F(SystemHandlerTest, OpensARegisteredSchemeWithItsProgram) {
  const std::string link = "tovela-linktest:family?code=TVL-ABC234";
  ASSERT_EQ(absoluteUriScheme(link), "tovela-linktest");
  EXPECT_TRUE(systemHandlesScheme("tovela-linktest"));
  ASSERT_TRUE(openWithSystem(link));

  // The program runs outside this process; wait for it, with a bound that only a hang
  // exceeds (starting a program under Wine on a loaded machine can take many seconds).
  std::string written;
  for (int i = 0; i < 1200 && written.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    std::ifstream file(out_, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(written, link);
}

TEST_F(SystemHandlerTest, KnowsNoHandlerForAnUnknownScheme) {
  EXPECT_FALSE(systemHandlesScheme("tovela-no-such-scheme"));
  EXPECT_FALSE(openWithSystem("tovela-no-such-scheme:x"));
  // A malformed link never reaches the system.
  EXPECT_EQ(absoluteUriScheme("tovela-linktest"), std::nullopt);
  EXPECT_EQ(absoluteUriScheme("not a link"), std::nullopt);
}

}  // namespace
}  // namespace tovela::plugins
