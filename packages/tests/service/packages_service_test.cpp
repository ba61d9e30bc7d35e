// The packages end to end: app-side call → channel → native half → kit → the real
// service, and back, with the in-process engine standing in for the Windows one.
#include <gtest/gtest.h>

#include <filesystem>

#include "../run_task.h"
#include "authentication_plugin.h"
#include "backend_core_plugin.h"
#include "document_database_plugin.h"
#include "file_storage_plugin.h"
#include "link_launcher_plugin.h"
#include "tovela/backend_kit/client.h"
#include "tovela/backend_testing/service_suite.h"
#include "tovela/codec/method.h"
#include "tovela/packages/authentication.h"
#include "tovela/packages/backend_core.h"
#include "tovela/packages/document_database.h"
#include "tovela/packages/link_launcher.h"
#include "tovela/plugins/backend_host.h"
#include "tovela/plugins/in_process_engine.h"

namespace tovela::packages {
namespace {

using namespace std::chrono_literals;
using testing::runToEnd;

using backend_testing::uniqueEmail;
using backend_testing::uniqueInviteCode;

// Runs `call` and returns the text of the std::exception it throws, or "<no error>" when it
// returns normally; the tests compare only the start of that text, the bracketed tag and code.
std::string errorText(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no error>";
}

// Events of a stream, collected on the loop.
template <typename T>
struct Recorder {
  // Values in arrival order; the tests wait on this size to know how many events have come.
  std::vector<T> events;
  // Errors in text form through async::describeError, so that tests can match their bracketed
  // prefix.
  std::vector<std::string> errors;
  // The lambdas capture this recorder, so the recorder must outlive the returned subscription; the
  // tests declare each subscription after its recorder, so the subscription is destroyed first.
  async::Subscription listen(const async::Stream<T>& stream) {
    return stream.listen(
        [this](const T& event) { events.push_back(event); },
        [this](std::exception_ptr error) { errors.push_back(async::describeError(error)); });
  }
};

class PackagesServiceTest : public backend_testing::ServiceSuite {
 protected:
  // The host is a process-wide singleton, so each test clears its client and points sessions at
  // the suite's folder before the engine starts; initialisation then goes through the backend-core
  // channel as an app's first call would.
  void SetUp() override {
    ServiceSuite::SetUp();
    plugins::BackendHost::instance().reset();
    plugins::BackendHost::instance().setSessionFolder(sessions());
    startEngine();
    runToEnd(loop_, initializeBackend(options()));
  }

  void TearDown() override {
    // The engine is dropped before the host forgets its client, the reverse of SetUp's order.
    engine_.reset();
    plugins::BackendHost::instance().reset();
    ServiceSuite::TearDown();
  }

  // Registers the five halves in the host's order.
  void startEngine() {
    // Each registration function installs its half's handlers on the messenger of the registrar
    // named for it.
    engine_ = std::make_unique<plugins::testing::InProcessEngine>(loop_);
    DocumentDatabasePluginRegisterWithRegistrar(engine_->registrar("DocumentDatabasePlugin"));
    AuthenticationPluginRegisterWithRegistrar(engine_->registrar("AuthenticationPlugin"));
    BackendCorePluginRegisterWithRegistrar(engine_->registrar("BackendCorePlugin"));
    FileStoragePluginRegisterWithRegistrar(engine_->registrar("FileStoragePlugin"));
    LinkLauncherPluginRegisterWithRegistrar(engine_->registrar("LinkLauncherPlugin"));
  }

  BackendOptions options() const { return clientOptions<BackendOptions>(); }

  // Runs the loop until `done` holds; fails the test after a bound only a hang exceeds.
  void runUntil(const std::function<bool()>& done) {
    EXPECT_TRUE(loop_.runUntil(done, 120s)) << "timed out";
  }

  // Declared before scope_, so the loop is built before the scope that refers to it and destroyed
  // after it; engine_ comes last, so it is destroyed first.
  async::EventLoop loop_{async::ClockKind::Real};
  async::EventLoop::Scope scope_{loop_};
  std::unique_ptr<plugins::testing::InProcessEngine> engine_;
};

// The state stream sends the current state when listened to, then one event per change; the waits
// on the event count check each step: signed out, created, signed out, signed in.
TEST_F(PackagesServiceTest, RegistersSignsInAndOutWithTheStateStreamFollowing) {
  EXPECT_EQ(Authentication::currentUser(), std::nullopt);
  Recorder<std::optional<AuthUser>> states;
  auto subscription = states.listen(Authentication::authStateChanges());
  // The first event arrives only through the loop, so the test must run it; nullopt is the
  // signed-out state.
  runUntil([&] { return states.events.size() == 1; });
  EXPECT_EQ(states.events[0], std::nullopt);

  const std::string email = uniqueEmail("pkg");
  const AuthUser created =
      runToEnd(loop_, Authentication::createUserWithEmailAndPassword(email, "secret-1"));
  // currentUser is already set when the creation call returns, before the change event is seen on
  // the stream.
  EXPECT_EQ(Authentication::currentUser(), created);
  runUntil([&] { return states.events.size() == 2; });
  EXPECT_EQ(states.events[1], created);

  runToEnd(loop_, Authentication::signOut());
  EXPECT_EQ(Authentication::currentUser(), std::nullopt);
  runUntil([&] { return states.events.size() == 3; });
  EXPECT_EQ(states.events[2], std::nullopt);

  const AuthUser signedIn =
      runToEnd(loop_, Authentication::signInWithEmailAndPassword(email, "secret-1"));
  // The same uid shows that signing in reached the account made above rather than a new one.
  EXPECT_EQ(signedIn.uid, created.uid);
  runUntil([&] { return states.events.size() == 4; });

  // A new stream starts with the current state: signed in now.
  Recorder<std::optional<AuthUser>> later;
  auto second = later.listen(Authentication::authStateChanges());
  runUntil([&] { return later.events.size() == 1; });
  EXPECT_EQ(later.events[0], signedIn);
  // No errors reached the first stream over all four transitions.
  EXPECT_TRUE(states.errors.empty());
}

// Each error's text begins with "[tag/code] ", so rfind from position 0 works as a starts-with
// check that returns 0 on a match.
TEST_F(PackagesServiceTest, GivesErrorsTheirTextForm) {
  EXPECT_EQ(errorText([&] {
              runToEnd(loop_,
                       Authentication::signInWithEmailAndPassword(uniqueEmail("none"), "secret-1"));
            }).rfind("[auth/invalid-credential] ", 0),
            0u);
  EXPECT_EQ(errorText([&] {
              runToEnd(loop_, Authentication::createUserWithEmailAndPassword("bad", "secret-1"));
            }).rfind("[auth/invalid-email] ", 0),
            0u);
  // Signed out: the database refuses.
  EXPECT_EQ(errorText([&] {
              runToEnd(loop_, DocumentDatabase::collection("families").limit(1).get());
            }).rfind("[database/unauthenticated] ", 0),
            0u);
  // Initialising again with other options fails and says why.
  BackendOptions other = options();
  // Only projectId differs, yet BackendHost::initialize compares the whole options and refuses
  // with duplicate-app; the same options would return the existing client.
  other.projectId = "another-project";
  EXPECT_EQ(errorText([&] {
              runToEnd(loop_, initializeBackend(other));
            }).rfind("[core/duplicate-app] ", 0),
            0u);
}

// reset keeps the session folder, so the client that initialize makes again uses the same folder,
// and the test expects it to find the stored user.
TEST_F(PackagesServiceTest, KeepsTheUserSignedInAcrossARestartOfTheApp) {
  const AuthUser user = runToEnd(
      loop_, Authentication::createUserWithEmailAndPassword(uniqueEmail("restart"), "secret-1"));

  // A new engine and a new kit, as at the next start of the program.
  engine_.reset();
  plugins::BackendHost::instance().reset();
  startEngine();
  runToEnd(loop_, initializeBackend(options()));
  EXPECT_EQ(Authentication::currentUser(), user);
}

// Ana's live query filters on membership and orders by createdAt descending; the test waits for
// snapshots of zero, one and then two families as each write lands.
TEST_F(PackagesServiceTest, CreatesJoinsAndFollowsFamilies) {
  const AuthUser ana = runToEnd(
      loop_, Authentication::createUserWithEmailAndPassword(uniqueEmail("ana"), "secret-1"));
  auto families = DocumentDatabase::collection("families");

  Recorder<QuerySnapshot> live;
  auto subscription = live.listen(families.whereArrayContains("members", FieldValue(ana.uid))
                                      .orderBy("createdAt", SortDirection::Descending)
                                      .snapshots());
  runUntil([&] { return live.events.size() == 1; });
  EXPECT_TRUE(live.events[0].docs.empty());

  // serverTimestamp leaves createdAt for the service to fill, which is why the shown field is
  // checked only for its kind, Timestamp.
  const DocumentReference added = runToEnd(
      loop_, families.add({FieldWrite::set("name", FieldValue("Rahimi")),
                           FieldWrite::set("ownerId", FieldValue(ana.uid)),
                           FieldWrite::set("members", FieldValue(FieldList{FieldValue(ana.uid)})),
                           FieldWrite::set("memberCount", FieldValue(int64_t{1})),
                           FieldWrite::set("inviteCode", FieldValue(uniqueInviteCode())),
                           FieldWrite::serverTimestamp("createdAt")}));
  // Checks the last snapshot rather than a count of events, so extra snapshots in between do not
  // break the wait.
  runUntil([&] { return !live.events.empty() && live.events.back().docs.size() == 1; });
  const DocumentSnapshot& shown = live.events.back().docs[0];
  EXPECT_EQ(shown.reference, added);
  EXPECT_EQ(*shown.field("name"), FieldValue("Rahimi"));
  EXPECT_EQ(shown.field("createdAt")->kind(), codec::Kind::Timestamp);
  // field gives nullptr for a field the document lacks.
  EXPECT_EQ(shown.field("missing"), nullptr);

  // Ben, on another installation, creates a family; Ana finds it by its code and
  // joins it by the reference that her query returned.
  auto ben = std::make_shared<backend_kit::BackendClient>(
      clientOptions<backend_kit::BackendOptions>(), backend_kit::makePlatformTransport(),
      backend_kit::makeMemorySessionStore());
  // Ben's client is built directly on the kit with a memory session store, separate from the
  // host's client, so his account does not change Ana's sign-in.
  const auto benUser = ben->createUser(uniqueEmail("ben"), "secret-1");
  // A unique code lets the equality query with limit 1 find Ben's family and no other.
  const std::string code = uniqueInviteCode();
  ben->add("families", {{"name", backend_kit::WriteKind::Set, FieldValue("Karimi")},
                        {"ownerId", backend_kit::WriteKind::Set, FieldValue(benUser.uid)},
                        {"members", backend_kit::WriteKind::Set,
                         FieldValue(FieldList{FieldValue(benUser.uid)})},
                        {"memberCount", backend_kit::WriteKind::Set, FieldValue(int64_t{1})},
                        {"inviteCode", backend_kit::WriteKind::Set, FieldValue(code)},
                        {"createdAt", backend_kit::WriteKind::ServerTimestamp, FieldValue()}});

  const QuerySnapshot found =
      runToEnd(loop_, families.whereEqualTo("inviteCode", FieldValue(code)).limit(1).get());
  ASSERT_EQ(found.docs.size(), 1u);
  // arrayUnion adds Ana's uid after Ben's, and increment raises memberCount from 1 to 2; both
  // results are checked below.
  runToEnd(loop_,
           found.docs[0].reference.update({FieldWrite::arrayUnion("members", {FieldValue(ana.uid)}),
                                           FieldWrite::increment("memberCount", 1)}));

  // Ana's list, still listening, shows both, the newer first.
  runUntil([&] { return !live.events.empty() && live.events.back().docs.size() == 2; });
  const auto& both = live.events.back().docs;
  ASSERT_EQ(both.size(), 2u);
  // Descending createdAt puts Karimi, written after Rahimi, at index 0.
  EXPECT_EQ(*both[1].field("name"), FieldValue("Rahimi"));
  EXPECT_EQ(*both[0].field("name"), FieldValue("Karimi"));
  EXPECT_EQ(*both[0].field("memberCount"), FieldValue(int64_t{2}));
  EXPECT_EQ(*both[0].field("members"),
            FieldValue(FieldList{FieldValue(benUser.uid), FieldValue(ana.uid)}));
  EXPECT_TRUE(live.errors.empty());
}

// Asking for families whose members hold another uid is refused; the stream then carries one error
// and no snapshot.
TEST_F(PackagesServiceTest, ALiveQueryThatIsRefusedDeliversOneError) {
  runToEnd(loop_,
           Authentication::createUserWithEmailAndPassword(uniqueEmail("refused"), "secret-1"));
  Recorder<QuerySnapshot> live;
  auto subscription = live.listen(DocumentDatabase::collection("families")
                                      .whereArrayContains("members", FieldValue("somebody-else"))
                                      .snapshots());
  runUntil([&] { return !live.errors.empty(); });
  EXPECT_EQ(live.errors[0].rfind("[database/permission-denied] ", 0), 0u) << live.errors[0];
  EXPECT_TRUE(live.events.empty());
}

TEST_F(PackagesServiceTest, FileStorageAndTheLinkLauncherAnswer) {
  // File storage is registered but supports nothing.
  auto reply = engine_->appMessenger().send("tovela/file_storage",
                                            codec::encodeMethodCall({"putFile", codec::Value()}));
  // The reply is raw bytes from the file storage channel; the coroutine decodes them into
  // `decoded`, which the loop wait then watches.
  std::optional<codec::MethodReply> decoded;
  // The task is kept in `wait` so that it stays alive while the loop runs; it writes through `out`
  // once the reply arrives.
  auto wait = [](decltype(reply) pending, std::optional<codec::MethodReply>* out) -> async::Task<> {
    const Bytes bytes = co_await pending;
    *out = codec::decodeMethodReply(bytes);
  }(reply, &decoded);
  runUntil([&] { return decoded.has_value(); });
  ASSERT_FALSE(decoded->isSuccess());
  EXPECT_EQ(decoded->error().code, "unsupported");
  EXPECT_NE(decoded->error().message.find("not supported"), std::string::npos);

  // This system has no scheme registry: nothing can be opened, and no call fails.
  installWindowsLinkLauncher();
  // canLaunch answers false, and launchExternal returns false for text that is not a link, with
  // neither call throwing.
  EXPECT_FALSE(runToEnd(loop_, LinkLauncher::instance().canLaunch("https://example.com/")));
  EXPECT_FALSE(runToEnd(loop_, LinkLauncher::instance().launchExternal("not a link")));
}

}  // namespace
}  // namespace tovela::packages
