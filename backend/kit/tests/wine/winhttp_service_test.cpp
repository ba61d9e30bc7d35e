// The kit over WinHTTP, with DPAPI sessions, against the native service that the
// test fixture started outside Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tovela/backend_kit/client.h"
#include "tovela/backend_testing/test_data.h"

namespace tovela::backend_kit {
namespace {

using namespace std::chrono_literals;

// Only a hang exceeds it, even on a slow, loaded machine.
constexpr auto kWaitBound = 120s;

using backend_testing::uniqueEmail;
using backend_testing::uniqueInviteCode;

class WinHttpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* file = std::getenv("TOVELA_TEST_SERVICE_FILE");
    ASSERT_NE(file, nullptr) << "TOVELA_TEST_SERVICE_FILE is not set";
    // The fixture writes a Unix path; Wine shows the Unix root as drive Z:.
    std::ifstream service(std::string(file).rfind('/', 0) == 0 ? "Z:" + std::string(file) : file);
    ASSERT_TRUE(std::getline(service, address_) && std::getline(service, project_) &&
                std::getline(service, key_))
        << "cannot read " << file;
    sessions_ = backend_testing::uniqueTempFolder("tovela-wine-sessions");
  }
  void TearDown() override { std::filesystem::remove_all(sessions_); }

  std::shared_ptr<BackendClient> makeClient(const std::filesystem::path& folder) {
    return std::make_shared<BackendClient>(
        BackendOptions{key_, "1:000:windows:test", "000", project_, address_, "bucket"},
        makePlatformTransport(), makePlatformSessionStore(folder));
  }

  std::string address_, project_, key_;
  std::filesystem::path sessions_;
};

TEST_F(WinHttpServiceTest, SignsUpSignsInAndKeepsTheSessionEncrypted) {
  const std::string email = uniqueEmail("wine");
  User user;
  {
    auto client = makeClient(sessions_);
    user = client->createUser(email, "secret-1");
    client->signOut();
    EXPECT_EQ(client->signIn(email, "secret-1").uid, user.uid);
    try {
      client->signIn(email, "wrong-password");
      ADD_FAILURE() << "no error";
    } catch (const BackendError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("[auth/invalid-credential] ", 0), 0u)
          << error.what();
    }
  }
  // A new kit reads the session back from its DPAPI file and the service accepts it.
  auto restarted = makeClient(sessions_);
  EXPECT_EQ(restarted->currentUser(), user);
  EXPECT_NO_THROW(restarted->runQuery(
      {"families", {{"members", FilterOperator::ArrayContains, FieldValue(user.uid)}}, {}, {}}));
}

TEST_F(WinHttpServiceTest, LiveQuerySeesAnotherClientsWriteAndStopsWhileWaiting) {
  auto watcher = makeClient(sessions_ / "watcher");
  const User ana = watcher->createUser(uniqueEmail("watch"), "secret-1");

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<size_t> sizes;
  auto live = watcher->listen(
      {"families", {{"members", FilterOperator::ArrayContains, FieldValue(ana.uid)}}, {}, {}},
      [&](std::vector<Document> documents) {
        std::lock_guard lock(mutex);
        sizes.push_back(documents.size());
        changed.notify_all();
      },
      [&](const BackendError& error) { ADD_FAILURE() << error.what(); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kWaitBound, [&] { return !sizes.empty(); }));
  }
  watcher->add("families",
               {{"name", WriteKind::Set, FieldValue("Wine")},
                {"ownerId", WriteKind::Set, FieldValue(ana.uid)},
                {"members", WriteKind::Set, FieldValue(codec::List{FieldValue(ana.uid)})},
                {"memberCount", WriteKind::Set, FieldValue(int64_t{1})},
                {"inviteCode", WriteKind::Set, FieldValue(uniqueInviteCode())},
                {"createdAt", WriteKind::ServerTimestamp, FieldValue()}});
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        changed.wait_for(lock, kWaitBound, [&] { return !sizes.empty() && sizes.back() == 1; }));
  }
  // The stream is open and idle: stopping must not wait for the next heartbeat, which the
  // test service sends ten minutes apart.
  const auto before = std::chrono::steady_clock::now();
  live->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, kWaitBound);
}

}  // namespace
}  // namespace tovela::backend_kit
