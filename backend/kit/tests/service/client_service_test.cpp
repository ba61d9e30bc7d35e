// The kit against the real service on the loopback address.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "tovela/backend_kit/client.h"
#include "tovela/backend_testing/service_suite.h"

namespace tovela::backend_kit {
namespace {

using namespace std::chrono_literals;
using backend_testing::uniqueEmail;
using backend_testing::uniqueInviteCode;

// Only a hang exceeds it, even on a slow, loaded machine.
constexpr auto kWaitBound = 120s;

// Collects a live query's callbacks; waits are bounded.
class SnapshotLog {
 public:
  // The callback captures this, so the log must outlive the live query that calls it. Each test
  // declares the log before the query for that reason. Every snapshot is kept, not just the
  // latest, and every waiter is woken.
  BackendClient::SnapshotCallback onSnapshot() {
    return [this](std::vector<Document> documents) {
      std::lock_guard lock(mutex_);
      snapshots_.push_back(std::move(documents));
      changed_.notify_all();
    };
  }
  // Only the error text is kept, so tests check it by its bracketed "[tag/code] " prefix.
  BackendClient::ErrorCallback onError() {
    return [this](const BackendError& error) {
      std::lock_guard lock(mutex_);
      errors_.push_back(error.what());
      changed_.notify_all();
    };
  }
  // The first snapshot (after `after` earlier ones) that satisfies `test`.
  std::vector<Document> waitFor(const std::function<bool(const std::vector<Document>&)>& test) {
    std::unique_lock lock(mutex_);
    std::vector<Document> found;
    // Every wakeup scans all snapshots kept so far, oldest first. A match that arrived before the
    // call is still found, and the earliest matching snapshot wins.
    const bool ok = changed_.wait_for(lock, kWaitBound, [&] {
      for (const auto& snapshot : snapshots_) {
        if (test(snapshot)) {
          found = snapshot;
          return true;
        }
      }
      return false;
    });
    // On timeout the test fails but goes on with an empty result. That is why callers ASSERT on
    // the size before indexing.
    EXPECT_TRUE(ok) << "no matching snapshot among " << snapshots_.size();
    return found;
  }
  std::string waitForError() {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, kWaitBound, [&] { return !errors_.empty(); }));
    // Only the first error is returned. After a timeout the result is an empty string, and the
    // failure is already recorded.
    return errors_.empty() ? std::string() : errors_.front();
  }
  size_t snapshotCount() {
    std::lock_guard lock(mutex_);
    return snapshots_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<Document>> snapshots_;
  std::vector<std::string> errors_;
};

// The base suite supplies the client options, the default session folder and the running service
// used by these tests.
class ClientServiceTest : public backend_testing::ServiceSuite {
 protected:
  BackendOptions options() const { return clientOptions<BackendOptions>(); }

  // A client with its own session folder, as a separate installation would be.
  std::shared_ptr<BackendClient> makeClient(const std::filesystem::path& folder) const {
    // Every client gets a platform transport and a session store in the given folder. Two clients
    // on one folder therefore share one kept session.
    return std::make_shared<BackendClient>(options(), makePlatformTransport(),
                                           makePlatformSessionStore(folder));
  }
  std::shared_ptr<BackendClient> makeClient() const { return makeClient(sessions()); }

  // A new family with the user as owner and sole member, so memberCount starts at 1. createdAt is
  // left for the service to stamp.
  static std::vector<FieldWrite> newFamily(const std::string& uid, const std::string& name,
                                           const std::string& code) {
    return {{"name", WriteKind::Set, FieldValue(name)},
            {"ownerId", WriteKind::Set, FieldValue(uid)},
            {"members", WriteKind::Set, FieldValue(codec::List{FieldValue(uid)})},
            {"memberCount", WriteKind::Set, FieldValue(int64_t{1})},
            {"inviteCode", WriteKind::Set, FieldValue(code)},
            {"createdAt", WriteKind::ServerTimestamp, FieldValue()}};
  }

  // The families whose members include the user, newest first, with no limit. For the user's own
  // uid, the tests expect the access rules to allow this query.
  static Query familiesOf(const std::string& uid) {
    return {"families",
            {{"members", FilterOperator::ArrayContains, FieldValue(uid)}},
            Ordering{"createdAt", SortDirection::Descending},
            std::nullopt};
  }
};

// The listener should run once for each change of user, in order: sign-up, sign-out, sign-in.
TEST_F(ClientServiceTest, SignsUpSignsOutAndSignsInAgain) {
  auto client = makeClient();
  const std::string email = uniqueEmail("Ana");
  std::vector<std::optional<User>> states;
  client->addAuthStateListener([&](const std::optional<User>& user) { states.push_back(user); });

  // Creating an account also signs it in, so it becomes the current user.
  const User created = client->createUser(email, "secret-1");
  // The service's user ids are 28 characters long.
  EXPECT_EQ(created.uid.size(), 28u);
  EXPECT_EQ(client->currentUser(), created);

  client->signOut();
  EXPECT_EQ(client->currentUser(), std::nullopt);

  const User signedIn = client->signIn(email, "secret-1");
  EXPECT_EQ(signedIn.uid, created.uid);
  // The service gives the address back in lower case.
  EXPECT_EQ(signedIn.email, [&] {
    std::string lower = email;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
  }());
  EXPECT_EQ(states, (std::vector<std::optional<User>>{created, std::nullopt, signedIn}));
}

TEST_F(ClientServiceTest, GivesEveryAuthenticationErrorItsTextForm) {
  auto client = makeClient();
  const std::string taken = uniqueEmail("taken");
  client->createUser(taken, "secret-1");
  // Signing out first means every failing case starts with no current user, and the last check
  // shows that none of the failures signed anyone in.
  client->signOut();

  struct Case {
    const char* name;
    std::function<void()> call;
    const char* prefix;
  };
  // A wrong password and an unknown account share one code, so the error text does not reveal
  // whether an address is registered.
  const Case cases[] = {
      {"bad address", [&] { client->createUser("not-an-address", "secret-1"); },
       "[auth/invalid-email] "},
      {"short password", [&] { client->createUser(uniqueEmail("weak"), "12345"); },
       "[auth/weak-password] "},
      {"address in use", [&] { client->createUser(taken, "secret-1"); },
       "[auth/email-already-in-use] "},
      {"wrong password", [&] { client->signIn(taken, "wrong-password"); },
       "[auth/invalid-credential] "},
      {"unknown account", [&] { client->signIn(uniqueEmail("nobody"), "secret-1"); },
       "[auth/invalid-credential] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const BackendError& error) {
      const std::string text = error.what();
      // rfind with position 0 only matches at the start, so this is a starts-with check. The next
      // check requires some message after the prefix.
      EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
      EXPECT_GT(text.size(), std::string(c.prefix).size()) << "no message";
    }
  }
  EXPECT_EQ(client->currentUser(), std::nullopt);
}

TEST_F(ClientServiceTest, RefusesAWrongApiKeyAndAnUnreachableService) {
  BackendOptions wrongKey = options();
  // Only the key differs from the working options, so the failure comes from the key alone.
  wrongKey.apiKey = "tvk_WrongKey000000000000000000000000000";
  auto client =
      std::make_shared<BackendClient>(wrongKey, makePlatformTransport(), makeMemorySessionStore());
  try {
    client->signIn(uniqueEmail("x"), "secret-1");
    ADD_FAILURE() << "no error";
  } catch (const BackendError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("[auth/invalid-api-key] ", 0), 0u) << error.what();
  }

  BackendOptions nowhere = options();
  // Port 1 on the loopback address is expected to have nothing listening, so the sign-in request
  // fails with auth/unavailable.
  nowhere.authDomain = "127.0.0.1:1";
  auto lost =
      std::make_shared<BackendClient>(nowhere, makePlatformTransport(), makeMemorySessionStore());
  try {
    lost->runQuery(familiesOf("u"));
    ADD_FAILURE() << "no error";
  } catch (const BackendError& error) {
    // Nobody is signed in on this client: refused before any request.
    EXPECT_EQ(std::string(error.what()).rfind("[database/unauthenticated] ", 0), 0u)
        << error.what();
  }
  try {
    lost->signIn(uniqueEmail("x"), "secret-1");
    ADD_FAILURE() << "no error";
  } catch (const BackendError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("[auth/unavailable] ", 0), 0u) << error.what();
  }
}

TEST_F(ClientServiceTest, KeepsTheSessionWhenTheKitStartsAgain) {
  const std::string email = uniqueEmail("kept");
  User user;
  {
    auto first = makeClient();
    user = first->createUser(email, "secret-1");
  }
  auto second = makeClient();
  EXPECT_EQ(second->currentUser(), user);
  // The kept session is one the service accepts.
  EXPECT_NO_THROW(second->runQuery(familiesOf(user.uid)));

  second->signOut();
  // After sign-out, a fresh client on the same folder finds no session.
  EXPECT_EQ(makeClient()->currentUser(), std::nullopt);
}

TEST_F(ClientServiceTest, DropsASessionTheServiceNoLongerAccepts) {
  const std::filesystem::path otherFolder = sessions() / "copy";
  auto client = makeClient();
  const User user = client->createUser(uniqueEmail("revoked"), "secret-1");
  std::filesystem::create_directories(otherFolder);
  // Copying the session file gives a second client the same token in a separate folder, as if on a
  // separate installation.
  std::filesystem::copy(sessions() / sessionFileName(options().projectId), otherFolder);
  auto copy = makeClient(otherFolder);
  ASSERT_EQ(copy->currentUser(), user);

  client->signOut();  // revokes the token that the copy also holds
  std::vector<std::optional<User>> states;
  // The listener is not called when added; the first test shows the same. So the only entry
  // expected here is the drop itself.
  copy->addAuthStateListener([&](const std::optional<User>& state) { states.push_back(state); });
  try {
    copy->runQuery(familiesOf(user.uid));
    ADD_FAILURE() << "no error";
  } catch (const BackendError& error) {
    // The tag and code are read separately here. what() joins them as "[database/unauthenticated]
    // " in front of the message.
    EXPECT_EQ(error.code(), "unauthenticated");
    EXPECT_EQ(std::string(error.tag()), "database");
  }
  EXPECT_EQ(copy->currentUser(), std::nullopt);
  EXPECT_EQ(states, (std::vector<std::optional<User>>{std::nullopt}));
}

TEST_F(ClientServiceTest, AddsQueriesAndUpdatesWithTransforms) {
  auto owner = makeClient();
  const User ana = owner->createUser(uniqueEmail("owner"), "secret-1");
  auto joiner = makeClient(sessions() / "joiner");
  const User ben = joiner->createUser(uniqueEmail("joiner"), "secret-1");

  const std::string code = uniqueInviteCode();
  // add returns the stored document, including the values the service fills in.
  const Document added = owner->add("families", newFamily(ana.uid, "Rahimi", code));
  // Generated document ids are 20 characters long.
  EXPECT_EQ(added.id.size(), 20u);
  EXPECT_EQ(added.fields.at("memberCount"), FieldValue(int64_t{1}));
  // The server timestamp comes back as a Timestamp value, not as a marker.
  EXPECT_EQ(added.fields.at("createdAt").kind(), codec::Kind::Timestamp);

  // Another user finds the family by its invite code alone, with a limit of 1.
  const auto found = joiner->runQuery(
      {"families", {{"inviteCode", FilterOperator::Equal, FieldValue(code)}}, std::nullopt, 1});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, added.id);

  // update returns the document after its transforms. ArrayUnion appends the joiner after the
  // owner, and Increment takes memberCount from 1 to 2.
  const Document joined = joiner->update(
      "families", found[0].id,
      {{"members", WriteKind::ArrayUnion, FieldValue(codec::List{FieldValue(ben.uid)})},
       {"memberCount", WriteKind::Increment, FieldValue(int64_t{1})}});
  EXPECT_EQ(joined.fields.at("members"),
            FieldValue(codec::List{FieldValue(ana.uid), FieldValue(ben.uid)}));
  EXPECT_EQ(joined.fields.at("memberCount"), FieldValue(int64_t{2}));

  // The access rules refuse what the app never does.
  try {
    joiner->runQuery({"families", {}, std::nullopt, std::nullopt});
    ADD_FAILURE() << "no error";
  } catch (const BackendError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("[database/permission-denied] ", 0), 0u)
        << error.what();
  }
}

TEST_F(ClientServiceTest, LiveQueryFollowsAddsAndUpdatesOfAnotherClient) {
  auto watcher = makeClient();
  const User ana = watcher->createUser(uniqueEmail("watcher"), "secret-1");
  auto other = makeClient(sessions() / "other");
  const User ben = other->createUser(uniqueEmail("other"), "secret-1");

  SnapshotLog log;
  auto live = watcher->listen(familiesOf(ana.uid), log.onSnapshot(), log.onError());
  // The watcher has no families yet, so its first snapshot is empty.
  EXPECT_TRUE(log.waitFor([](const auto& documents) { return documents.empty(); }).empty());

  // Ben creates a family; Ana joins it from her own client: her list shows it.
  const std::string code = uniqueInviteCode();
  const Document family = other->add("families", newFamily(ben.uid, "Karimi", code));
  // The watcher adds itself to the other client's family, which brings that family into its own
  // query.
  watcher->update("families", family.id,
                  {{"members", WriteKind::ArrayUnion, FieldValue(codec::List{FieldValue(ana.uid)})},
                   {"memberCount", WriteKind::Increment, FieldValue(int64_t{1})}});
  auto joined = log.waitFor([](const auto& documents) { return documents.size() == 1; });
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].fields.at("name"), FieldValue("Karimi"));
  EXPECT_EQ(joined[0].fields.at("memberCount"), FieldValue(int64_t{2}));

  // A newer family of Ana's comes first.
  watcher->add("families", newFamily(ana.uid, "Own", uniqueInviteCode()));
  // Ordering is by createdAt descending, so the family added later comes first.
  auto both = log.waitFor([](const auto& documents) { return documents.size() == 2; });
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].fields.at("name"), FieldValue("Own"));
  EXPECT_EQ(both[1].fields.at("name"), FieldValue("Karimi"));
  live->stop();
}

TEST_F(ClientServiceTest, LiveQueryReportsARefusalAndStops) {
  auto client = makeClient();
  client->createUser(uniqueEmail("refused"), "secret-1");
  SnapshotLog log;
  // Somebody else's families: refused by the access rules.
  auto live = client->listen(familiesOf("someone-else"), log.onSnapshot(), log.onError());
  const std::string error = log.waitForError();
  EXPECT_EQ(error.rfind("[database/permission-denied] ", 0), 0u) << error;
  // No snapshot was delivered before the refusal.
  EXPECT_EQ(log.snapshotCount(), 0u);
}

TEST_F(ClientServiceTest, LiveQueryResumesWithAFreshSnapshotAfterTheServiceRestarts) {
  auto client = makeClient();
  const User ana = client->createUser(uniqueEmail("restart"), "secret-1");
  SnapshotLog log;
  // Short waits between attempts keep the reconnection within the test's time.
  auto live = client->listen(familiesOf(ana.uid), log.onSnapshot(), log.onError(),
                             ReconnectPolicy{50ms, 200ms});
  log.waitFor([](const auto& documents) { return documents.empty(); });

  // Restarting the service ends the open stream, so the query has to connect again.
  service().stop();
  service().start();
  // Written after the restart: only a reconnected query can see it.
  client->add("families", newFamily(ana.uid, "After restart", uniqueInviteCode()));
  // The empty snapshot from before the restart is skipped. Only a snapshot holding the new family
  // matches.
  const auto snapshot = log.waitFor([](const auto& documents) { return documents.size() == 1; });
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].fields.at("name"), FieldValue("After restart"));
}

}  // namespace
}  // namespace tovela::backend_kit
