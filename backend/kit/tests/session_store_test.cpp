/*
 * Checks the platform session store, which keeps one secret per project id, each in a file of its
 * own in the given folder. A new store over the same folder reads what an earlier one saved.
 * Project ids are escaped before they become file names. On Windows the file holds the secret
 * encrypted for its project; elsewhere the file is readable by its owner only and refused
 * otherwise.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "tovela/backend_kit/session_store.h"
#include "tovela/backend_testing/test_data.h"

namespace tovela::backend_kit {
namespace {

class SessionStoreTest : public ::testing::Test {
 protected:
  // Each test gets a fresh unique folder, and the whole folder is removed afterwards.
  void SetUp() override { folder_ = backend_testing::uniqueTempFolder("tovela-sessions"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string fileContents(const std::string& projectId) {
    // Reading in binary gives the raw bytes on disk.
    std::ifstream file(folder_ / sessionFileName(projectId), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  std::filesystem::path folder_;
};

TEST_F(SessionStoreTest, KeepsOneSecretPerProjectAcrossStores) {
  makePlatformSessionStore(folder_)->save("project-a", "secret-a");
  makePlatformSessionStore(folder_)->save("project-b", "secret-b");

  auto reopened = makePlatformSessionStore(folder_);
  EXPECT_EQ(reopened->load("project-a"), "secret-a");
  EXPECT_EQ(reopened->load("project-b"), "secret-b");
  EXPECT_EQ(reopened->load("project-c"), std::nullopt);

  // Replacing and clearing take effect for stores opened afterwards, not just for this one.
  reopened->save("project-a", "replaced");
  reopened->clear("project-b");
  EXPECT_EQ(makePlatformSessionStore(folder_)->load("project-a"), "replaced");
  EXPECT_EQ(makePlatformSessionStore(folder_)->load("project-b"), std::nullopt);
}

TEST_F(SessionStoreTest, KeepsProjectIdsOutOfThePath) {
  EXPECT_EQ(sessionFileName("tovela-local"), "tovela-local.session");
  // Dots and slashes are percent-escaped, so "../x/y" stays a single file name inside the folder.
  EXPECT_EQ(sessionFileName("../x/y"), "%2E%2E%2Fx%2Fy.session");
  makePlatformSessionStore(folder_)->save("../escape", "s");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "%2E%2E%2Fescape.session"));
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "escape.session"));
}

#if defined(_WIN32)
TEST_F(SessionStoreTest, StoresTheSecretEncryptedForItsProject) {
  makePlatformSessionStore(folder_)->save("project-a", "token-1234567890");
  const std::string sealed = fileContents("project-a");
  ASSERT_FALSE(sealed.empty());
  // The plain secret does not appear anywhere in the stored bytes.
  EXPECT_EQ(sealed.find("token-1234567890"), std::string::npos);

  // The same bytes under another project's name do not open.
  std::filesystem::copy_file(folder_ / sessionFileName("project-a"),
                             folder_ / sessionFileName("project-b"));
  // Bytes sealed for one project do not load under another project's name; the result is no secret
  // rather than an exception. The original project still opens.
  EXPECT_EQ(makePlatformSessionStore(folder_)->load("project-b"), std::nullopt);
  EXPECT_EQ(makePlatformSessionStore(folder_)->load("project-a"), "token-1234567890");
}
#else
TEST_F(SessionStoreTest, StoresTheSecretForItsOwnerOnly) {
  makePlatformSessionStore(folder_)->save("project-a", "token");
  const auto file = folder_ / sessionFileName("project-a");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Only the owner may read and write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A file that others may read is not trusted.
  ::chmod(file.c_str(), 0644);
  // Once others can read the file, load gives back no secret.
  EXPECT_EQ(makePlatformSessionStore(folder_)->load("project-a"), std::nullopt);
}
#endif

}  // namespace
}  // namespace tovela::backend_kit
