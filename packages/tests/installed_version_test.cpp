/*
 * Tests turning a product version into the installed version, and reading product versions from
 * executables. The cutting rule keeps the text before the first plus and leaves other characters,
 * such as a trailing space, as they are. A missing product version gives the empty text. On
 * Windows the tests read the version resources of fixture executables beside the test program;
 * elsewhere they expect reading the running executable to throw std::runtime_error.
 */
#include <gtest/gtest.h>

#include "run_task.h"
#include "tovela/async/event_loop.h"
#include "tovela/packages/installed_version.h"

namespace tovela::packages {
namespace {

TEST(InstalledVersionTest, CutsTheProductVersionBeforeItsFirstPlus) {
  struct Case {
    std::optional<std::string> productVersion;
    std::string installed;
  };
  // Worked cases: "1.0.0+1+2" stops at the first plus, giving "1.0.0"; "+7" has its plus at the
  // start, so nothing remains; a missing version gives the empty text.
  const Case cases[] = {
      {"1.0.0+1", "1.0.0"}, {"2.5.1", "2.5.1"},   {"1.0.0+1+2", "1.0.0"},
      {"+7", ""},           {"1.0.0 ", "1.0.0 "}, {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.productVersion.value_or("<none>"));
    EXPECT_EQ(installedVersionFromProductVersion(c.productVersion), c.installed);
  }
}

TEST(InstalledVersionTest, FailsUntilAReaderIsInstalled) {
  // Clearing the instance first keeps this test from depending on a reader that another test
  // installed, such as the Windows reader test below.
  InstalledVersionReader::setInstance(nullptr);
  EXPECT_THROW(InstalledVersionReader::instance(), std::logic_error);
}

#if defined(_WIN32)
std::filesystem::path besideTheTest(const char* name) {
  return runningExecutable().parent_path() / name;
}

TEST(InstalledVersionTest, ReadsTheProductVersionOfExecutables) {
  EXPECT_EQ(readProductVersion(besideTheTest("version_plus.exe")), "1.0.0+1");
  EXPECT_EQ(readProductVersion(besideTheTest("version_plain.exe")), "2.5.1");
  // A file with version data but no product version gives nullopt, while a file with no version
  // resource at all throws instead.
  EXPECT_EQ(readProductVersion(besideTheTest("version_no_product.exe")), std::nullopt);
  EXPECT_THROW(readProductVersion(besideTheTest("version_none.exe")), std::runtime_error);
}

TEST(InstalledVersionTest, TheWindowsReaderReadsTheRunningExecutable) {
  // This test program carries the product version "3.1.4+15".
  async::EventLoop loop(async::ClockKind::Real);
  async::EventLoop::Scope scope(loop);
  // The reader must be installed before instance() is called, or instance() throws as the test
  // above shows.
  installWindowsVersionReader();
  EXPECT_EQ(testing::runToEnd(loop, InstalledVersionReader::instance().readInstalledVersion()),
            "3.1.4");
}
#else
TEST(InstalledVersionTest, ExecutablesHereHaveNoVersionResource) {
  EXPECT_THROW(readProductVersion(runningExecutable()), std::runtime_error);
}
#endif

}  // namespace
}  // namespace tovela::packages
