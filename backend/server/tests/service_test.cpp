// The real program on the loopback address: accounts, documents, live queries, access
// rules, concurrency, throttling, bad input and shutdown.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "test_client.h"
#include "tovela/backend_testing/service_process.h"
#include "tovela/backend_testing/service_suite.h"
#include "tovela/backend_testing/test_data.h"
#include "tovela/backend_testing/trickling_clients.h"

namespace tovela::backend::testing {
namespace {

using backend_testing::ServiceProcess;
using backend_testing::ServiceProcessOptions;
using backend_testing::TricklingClients;
using backend_testing::TricklingOptions;
using backend_testing::TricklingTally;
using backend_testing::uniqueEmail;
using backend_testing::uniqueInviteCode;
using nlohmann::json;

// Fixture whose tests share one service process, started once for the whole suite in
// SetUpTestSuite. Accounts and families therefore outlive each test, so every test makes its own
// with unique e-mails and invite codes.
class ServiceTest : public backend_testing::ServiceSuite {
 protected:
  static void SetUpTestSuite() {
    ServiceProcessOptions options;
    // A 300 ms heartbeat lets the idle-stream check in the live-query test finish quickly. The
    // large per-address look-up burst keeps the many invite-code look-ups from the one loopback
    // address from being refused, fifty of them at once in the crowd-join test.
    options.extraArgs = {"--heartbeat-ms", "300", "--lookup-burst-address", "100000"};
    startService(options);
  }
  // Each call builds a fresh client for the shared service. as() adds the account's token, so its
  // requests run as that account.
  TestClient client() const { return TestClient(service()); }
  TestClient as(const Account& a) const { return client().withToken(a.token); }

  // Uses a fresh invite code unless the caller passes one. The status is checked with EXPECT, so
  // the test goes on after a failure. Returns the stored document, which includes server-set
  // fields such as memberCount and createdAt.
  json createFamily(const Account& owner, const std::string& name, std::string code = "") {
    if (code.empty()) code = uniqueInviteCode();
    auto r = as(owner).post("/v1/collections/families/documents", newFamily(owner.uid, name, code));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["document"];
  }
};

// Keeps the answer's order, so comparing the result with a vector also checks how the query
// sorted.
std::vector<std::string> ids(const json& documents) {
  std::vector<std::string> out;
  for (const auto& d : documents) out.push_back(d["id"]);
  return out;
}

// Signs up with the address upper-cased and signs in with the mixed-case original. Both reach one
// account, which answers with the lower-cased address. Each sign-up and sign-in gets its own
// 43-character token.
TEST_F(ServiceTest, AccountLifecycleMatchesEmailWithoutCase) {
  const std::string email = uniqueEmail("Mixed.Case");
  std::string upper = email;
  // The cast to unsigned char comes first because std::toupper on a negative char is undefined.
  // Only ASCII letters change here.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto up = client().post("/v1/accounts/sign-up", {{"email", upper}, {"password", "secret-1"}});
  ASSERT_EQ(up.status, 200) << up.body;
  const std::string uid = up.json()["user"]["uid"];
  std::string lower = email;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(up.json()["user"]["email"], lower);
  EXPECT_EQ(up.json()["token"].get<std::string>().size(), 43u);

  auto in = client().post("/v1/accounts/sign-in", {{"email", email}, {"password", "secret-1"}});
  ASSERT_EQ(in.status, 200) << in.body;
  EXPECT_EQ(in.json()["user"]["uid"], uid);
  const std::string token = in.json()["token"];
  // Sign-in opens a new session rather than handing back the sign-up token. The last check of this
  // test relies on that to show that sign-out revokes just one session.
  EXPECT_NE(token, up.json()["token"]);

  auto me = client().withToken(token).send("GET", "/v1/accounts/me");
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.json()["user"]["uid"], uid);

  EXPECT_EQ(client().withToken(token).send("POST", "/v1/accounts/sign-out").status, 200);
  EXPECT_EQ(client().withToken(token).send("GET", "/v1/accounts/me").code(), "unauthenticated");
  // The sign-up session is still valid: sign-out revokes only its own token.
  EXPECT_EQ(client().withToken(up.json()["token"]).send("GET", "/v1/accounts/me").status, 200);
}

// Each case registers one spelling and then signs in, and signs up again, with another. oneAccount
// says whether the service folds both spellings to the same account.
TEST_F(ServiceTest, EmailAddressesMatchByUnicodeCaseFolding) {
  struct Case {
    std::string registered, signedIn;  // local parts; the same number and domain follow
    std::string domain;
    bool oneAccount;
    std::string stored;  // the address as answered, before the number
  };
  // Only in the ß case do the two spellings stay apart. There, sign-in with the second spelling
  // fails as an unknown credential, and a second sign-up with it succeeds.
  const std::vector<Case> cases = {
      {"ÄLICE", "älice", "EXAMPLE.com", true, "älice"},
      {"ΣΊΣΥΦΟΣ", "σίσυφος", "example.gr", true, "σίσυφοσ"},  // final sigma folds as well
      {"ПАВЕЛ", "павел", "example.ru", true, "павел"},
      {"\u212Aim", "KIM", "example.com", true, "kim"},        // the Kelvin sign folds to k
      {"STRASSE", "straße", "example.de", false, "strasse"},  // simple folding keeps ß
  };
  // Static, so the numbers keep rising when the test is repeated in one process. The accounts of
  // an earlier run still exist in the shared service.
  static int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registered);
    const std::string suffix = std::to_string(++n) + "@" + c.domain;
    std::string domain = c.domain;
    // Only the domain is lowered with ASCII rules. The expected local part comes from the case
    // itself, since ASCII lowering leaves non-ASCII letters unchanged.
    for (char& ch : domain) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto up = client().post("/v1/accounts/sign-up",
                            {{"email", c.registered + suffix}, {"password", "secret-1"}});
    ASSERT_EQ(up.status, 200) << up.body;
    EXPECT_EQ(up.json()["user"]["email"], c.stored + std::to_string(n) + "@" + domain);
    auto in = client().post("/v1/accounts/sign-in",
                            {{"email", c.signedIn + suffix}, {"password", "secret-1"}});
    // A second sign-up with the other spelling shows whether the service treats it as an address
    // already in use.
    auto again = client().post("/v1/accounts/sign-up",
                               {{"email", c.signedIn + suffix}, {"password", "secret-1"}});
    if (c.oneAccount) {
      ASSERT_EQ(in.status, 200) << in.body;
      EXPECT_EQ(in.json()["user"]["uid"], up.json()["user"]["uid"]);
      EXPECT_EQ(again.code(), "email-already-in-use");
    } else {
      EXPECT_EQ(in.code(), "invalid-credential");
      EXPECT_EQ(again.status, 200) << again.body;
    }
  }
}

// Table of refusals from the account endpoints, each with its HTTP status and error code. Every
// answer must also carry a non-empty message.
TEST_F(ServiceTest, AccountErrorsCarryTheirCodes) {
  const Account existing = signUp(client(), uniqueEmail("existing"), "right-password");
  std::string existingUpper = existing.email;
  // Upper-cases the first character, giving a spelling that differs from the stored address only
  // in case.
  existingUpper[0] = static_cast<char>(std::toupper(existingUpper[0]));
  // Headers of a plain client: project, API key and an empty token. The cases use them as they are
  // or change one field.
  const Headers good = client().headers();
  struct Case {
    const char* what;
    std::string method, path;
    json body;
    Headers headers;
    int status;
    std::string code;
  };
  // The case marked as five Persian letters is ten bytes but five characters, so the password
  // length must be counted in characters. An unknown project is refused with the same
  // invalid-api-key code as a bad key.
  const std::vector<Case> cases = {
      {"no @",
       "POST",
       "/v1/accounts/sign-up",
       {{"email", "nobody.example.com"}, {"password", "secret1"}},
       good,
       400,
       "invalid-email"},
      {"no dot in domain",
       "POST",
       "/v1/accounts/sign-up",
       {{"email", "a@localhost"}, {"password", "secret1"}},
       good,
       400,
       "invalid-email"},
      {"space",
       "POST",
       "/v1/accounts/sign-up",
       {{"email", "a b@example.com"}, {"password", "secret1"}},
       good,
       400,
       "invalid-email"},
      {"empty e-mail",
       "POST",
       "/v1/accounts/sign-up",
       {{"email", ""}, {"password", "secret1"}},
       good,
       400,
       "invalid-email"},
      {"five characters",
       "POST",
       "/v1/accounts/sign-up",
       {{"email", uniqueEmail("w")}, {"password", "12345"}},
       good,
       400,
       "weak-password"},
      {"five Persian letters",
       "POST",
       "/v1/accounts/sign-up",
       {{"email", uniqueEmail("w")}, {"password", "\xD8\xA7\xD8\xA8\xD8\xAC\xD8\xAF\xD9\x87"}},
       good,
       400,
       "weak-password"},
      {"taken in another case",
       "POST",
       "/v1/accounts/sign-up",
       {{"email", existingUpper}, {"password", "secret1"}},
       good,
       409,
       "email-already-in-use"},
      {"unknown e-mail",
       "POST",
       "/v1/accounts/sign-in",
       {{"email", uniqueEmail("ghost")}, {"password", "right-password"}},
       good,
       400,
       "invalid-credential"},
      {"wrong password",
       "POST",
       "/v1/accounts/sign-in",
       {{"email", existing.email}, {"password", "wrong-password"}},
       good,
       400,
       "invalid-credential"},
      {"me without token", "GET", "/v1/accounts/me", nullptr, good, 401, "unauthenticated"},
      {"me with malformed token",
       "GET",
       "/v1/accounts/me",
       nullptr,
       {good.project, good.apiKey, "abc"},
       401,
       "unauthenticated"},
      {"me with unknown token",
       "GET",
       "/v1/accounts/me",
       nullptr,
       {good.project, good.apiKey, std::string(43, 'A')},
       401,
       "unauthenticated"},
      {"sign-out without token", "POST", "/v1/accounts/sign-out", nullptr, good, 401,
       "unauthenticated"},
      {"missing API key",
       "POST",
       "/v1/accounts/sign-in",
       {{"email", existing.email}, {"password", "right-password"}},
       {good.project, "", ""},
       401,
       "invalid-api-key"},
      {"wrong API key",
       "POST",
       "/v1/accounts/sign-in",
       {{"email", existing.email}, {"password", "right-password"}},
       {good.project, "tvk_Wrong00000000000000000000000000000", ""},
       401,
       "invalid-api-key"},
      {"unknown project",
       "POST",
       "/v1/accounts/sign-in",
       {{"email", existing.email}, {"password", "right-password"}},
       {"other-project", good.apiKey, ""},
       401,
       "invalid-api-key"},
  };
  // Holds the whole body of the first invalid-credential answer. Each later one must match it byte
  // for byte.
  std::string credentialMessage;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null body is sent as an empty string rather than as "null". The GET and sign-out cases
    // thus carry no body at all.
    auto r = client().send(c.method, c.path, c.body.is_null() ? "" : c.body.dump(), c.headers);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(r.code(), c.code) << r.body;
    EXPECT_FALSE(r.json()["error"]["message"].get<std::string>().empty());
    if (c.code == "invalid-credential") {
      // An unknown e-mail and a wrong password are told apart by nothing.
      if (credentialMessage.empty()) credentialMessage = r.body;
      EXPECT_EQ(r.body, credentialMessage);
    }
  }
}

// Makes a sign-up, a failed sign-in and a me request, then reads the service's log. Each request
// must appear as method, path and status. The password, token, API key and address must appear
// nowhere.
TEST_F(ServiceTest, LogNamesEachRequestButNoSecret) {
  const std::string password = "Very-Secret-Password-42";
  const Account a = signUp(client(), uniqueEmail("logged"), password);
  // The wrong password is the real one with an x appended. If this attempt's password were logged,
  // the real password would be found in the log too.
  client().post("/v1/accounts/sign-in", {{"email", a.email}, {"password", password + "x"}});
  as(a).send("GET", "/v1/accounts/me");
  const std::string log = service().log();
  EXPECT_NE(log.find("POST /v1/accounts/sign-up 200"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /v1/accounts/sign-in 400"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /v1/accounts/me 200"), std::string::npos) << log;
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(log.find(a.token), std::string::npos);
  EXPECT_EQ(log.find(service().apiKey()), std::string::npos);
  EXPECT_EQ(log.find(a.email), std::string::npos);
}

// Three families by one owner, then ordering, limit, invite-code look-up, a join and the refusals
// that follow it.
TEST_F(ServiceTest, QueriesOrderFilterAndLimitAndJoinsTransformAtomically) {
  const Account owner = signUp(client(), uniqueEmail("owner"));
  const Account joiner = signUp(client(), uniqueEmail("joiner"));
  const std::string code = uniqueInviteCode();
  const json first = createFamily(owner, "First", code);
  // The leading and trailing spaces come back untouched, so names are stored without trimming.
  const json second = createFamily(owner, "  Second  ");
  const json third = createFamily(owner, "Third");
  EXPECT_EQ(first["fields"]["memberCount"], json({{"integer", "1"}}));
  EXPECT_TRUE(first["fields"]["createdAt"].contains("timestamp"));
  EXPECT_EQ(second["fields"]["name"], json({{"text", "  Second  "}}));

  // The members query answers newest first: third, second, first.
  auto list = as(owner).post("/v1/collections/families/query", membersQuery(owner.uid));
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(ids(list.json()["documents"]),
            (std::vector<std::string>{third["id"], second["id"], first["id"]}));
  // A limit of 2 with ascending order keeps the two oldest, first and second.
  json limited = membersQuery(owner.uid);
  limited["limit"] = 2;
  limited["orderBy"]["direction"] = "asc";
  EXPECT_EQ(ids(as(owner).post("/v1/collections/families/query", limited).json()["documents"]),
            (std::vector<std::string>{first["id"], second["id"]}));

  auto found = as(joiner).post("/v1/collections/families/query", inviteQuery(code));
  ASSERT_EQ(found.status, 200) << found.body;
  ASSERT_EQ(found.json()["documents"].size(), 1u);
  EXPECT_EQ(found.json()["documents"][0]["id"], first["id"]);
  // A code that matches nothing is not a refusal: the whole body is an empty documents array.
  EXPECT_EQ(as(joiner).post("/v1/collections/families/query", inviteQuery("TVL-ZZZZZZ")).body,
            "{\"documents\":[]}");

  const std::string path = "/v1/collections/families/documents/" + first["id"].get<std::string>();
  // One write both appends the joiner to members and raises memberCount. createdAt keeps its value
  // and updateTime moves forward, compared here as strings.
  auto joined = as(joiner).send("PATCH", path, joinWrite(joiner.uid).dump());
  ASSERT_EQ(joined.status, 200) << joined.body;
  const json doc = joined.json()["document"];
  EXPECT_EQ(doc["fields"]["members"],
            json({{"array", {textValue(owner.uid), textValue(joiner.uid)}}}));
  EXPECT_EQ(doc["fields"]["memberCount"], json({{"integer", "2"}}));
  EXPECT_EQ(doc["fields"]["createdAt"], first["fields"]["createdAt"]);
  EXPECT_GT(doc["updateTime"].get<std::string>(), first["updateTime"].get<std::string>());
  EXPECT_EQ(ids(as(joiner)
                    .post("/v1/collections/families/query", membersQuery(joiner.uid))
                    .json()["documents"]),
            (std::vector<std::string>{first["id"]}));

  // Joining a family one already belongs to is refused rather than counted twice.
  auto twice = as(joiner).send("PATCH", path, joinWrite(joiner.uid).dump());
  EXPECT_EQ(twice.code(), "permission-denied") << twice.body;
  // Invite codes are unique, so a second family with the same code gets 409 already-exists.
  auto sameCode =
      as(joiner).post("/v1/collections/families/documents", newFamily(joiner.uid, "Copy", code));
  EXPECT_EQ(sameCode.status, 409);
  EXPECT_EQ(sameCode.code(), "already-exists");
  // A twenty-character id that names no family gives not-found.
  auto missing = as(joiner).send("PATCH", "/v1/collections/families/documents/AAAAAAAAAAAAAAAAAAAA",
                                 joinWrite(joiner.uid).dump());
  EXPECT_EQ(missing.code(), "not-found");
}

// Account b tries actions against a's family, or beyond what b may do. Each must be a 403
// permission-denied with a message longer than ten characters.
TEST_F(ServiceTest, RefusedRequestsSayWhatWasRefused) {
  const Account a = signUp(client(), uniqueEmail("a"));
  const Account b = signUp(client(), uniqueEmail("b"));
  const json family = createFamily(a, "A's");
  const std::string path = "/v1/collections/families/documents/" + family["id"].get<std::string>();
  struct Case {
    const char* what;
    std::string method, path;
    json body;
  };
  // Built with a's uid but sent by b, so the new family names someone other than the caller.
  json selfOwnedByOther = newFamily(a.uid, "x", uniqueInviteCode());
  // An empty query object asks for every family and is refused. Listening by invite code is
  // refused, although querying by it is allowed in other tests.
  const std::vector<Case> cases = {
      {"list another person's families", "POST", "/v1/collections/families/query",
       membersQuery(a.uid)},
      {"list every family", "POST", "/v1/collections/families/query", json::object()},
      {"add a family owned by someone else", "POST", "/v1/collections/families/documents",
       selfOwnedByOther},
      {"add to another collection", "POST", "/v1/collections/notes/documents",
       newFamily(b.uid, "x", uniqueInviteCode())},
      {"join on someone else's behalf", "PATCH", path, joinWrite(a.uid)},
      {"rename a family", "PATCH", path, {{"fields", {{"name", textValue("Mine")}}}}},
      {"listen by invite code", "POST", "/v1/collections/families/listen",
       inviteQuery("TVL-ABCDEF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = as(b).send(c.method, c.path, c.body.dump());
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_EQ(r.code(), "permission-denied");
    EXPECT_GT(r.json()["error"]["message"].get<std::string>().size(), 10u);
  }
  // Nothing of it changed the family.
  auto read = as(a).post("/v1/collections/families/query", membersQuery(a.uid));
  ASSERT_EQ(read.json()["documents"].size(), 1u);
  // The whole document, updateTime included, must equal the one returned at creation. So no
  // refused request touched it.
  EXPECT_EQ(read.json()["documents"][0], family);
}

// Each event after the first must follow exactly one relevant write. An extra snapshot caused by
// the unrelated writes would arrive where the fourth snapshot is expected and fail its checks.
TEST_F(ServiceTest, LiveQuerySendsASnapshotPerRelevantChangeOnly) {
  const Account a = signUp(client(), uniqueEmail("live-a"));
  const Account b = signUp(client(), uniqueEmail("live-b"));
  const Account other = signUp(client(), uniqueEmail("live-other"));
  // Opens a live query on families with a's members query. The answer's status is known before any
  // event is read.
  EventStream stream(as(a), "families", membersQuery(a.uid));
  ASSERT_EQ(stream.status(), 200) << stream.errorBody();
  auto first = stream.nextNonHeartbeat();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, "snapshot");
  // The first snapshot comes at once with the current result, which is empty for a new account.
  EXPECT_EQ(first->data["documents"], json::array());

  const json older = createFamily(a, "Older");
  auto second = stream.nextNonHeartbeat();
  ASSERT_TRUE(second);
  EXPECT_EQ(ids(second->data["documents"]), (std::vector<std::string>{older["id"]}));

  const json newer = createFamily(a, "Newer");
  auto third = stream.nextNonHeartbeat();
  ASSERT_TRUE(third);
  EXPECT_EQ(ids(third->data["documents"]), (std::vector<std::string>{newer["id"], older["id"]}));

  // Changes outside the result: another person's family, and a join of it.
  const json unrelated = createFamily(other, "Elsewhere");
  ASSERT_EQ(
      as(b)
          .send("PATCH", "/v1/collections/families/documents/" + unrelated["id"].get<std::string>(),
                joinWrite(b.uid).dump())
          .status,
      200);
  // A change inside it: the next event must be its snapshot, so none came in between.
  ASSERT_EQ(
      as(b)
          .send("PATCH", "/v1/collections/families/documents/" + older["id"].get<std::string>(),
                joinWrite(b.uid).dump())
          .status,
      200);
  auto fourth = stream.nextNonHeartbeat();
  ASSERT_TRUE(fourth);
  // The members query answers newest first, so older sits at index 1. Its memberCount of 2 shows
  // b's join.
  ASSERT_EQ(fourth->data["documents"].size(), 2u);
  EXPECT_EQ(fourth->data["documents"][1]["fields"]["memberCount"], json({{"integer", "2"}}));

  // Idle streams get heartbeats.
  auto beat = stream.next();
  ASSERT_TRUE(beat);
  EXPECT_EQ(beat->type, "heartbeat");
}

// An event-stream answer carries neither Content-Length nor a transfer encoding, and says
// Connection: close. So the stream ends only when the connection does.
TEST_F(ServiceTest, AStreamsAnswerSaysItRunsUntilTheConnectionEnds) {
  const Account a = signUp(client(), uniqueEmail("stream-head"));
  EventStream stream(as(a), "families", membersQuery(a.uid));
  ASSERT_EQ(stream.status(), 200);
  std::string head = stream.head();
  // Lowered so that header names match whatever case the service sends them in.
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The leading CRLF makes the match a whole header line, not the tail of some longer header name.
  EXPECT_NE(head.find("\r\ncontent-type: text/event-stream\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nconnection: close\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("content-length:"), std::string::npos) << head;
  EXPECT_EQ(head.find("transfer-encoding:"), std::string::npos) << head;
}

// Signing out the session that opened a stream sends the stream an unauthenticated error event.
// After that no event comes and the stream has ended.
TEST_F(ServiceTest, SignOutEndsThatSessionsStreams) {
  const Account a = signUp(client(), uniqueEmail("stream-out"));
  EventStream stream(as(a), "families", membersQuery(a.uid));
  ASSERT_EQ(stream.status(), 200);
  ASSERT_TRUE(stream.nextNonHeartbeat());
  ASSERT_EQ(as(a).send("POST", "/v1/accounts/sign-out").status, 200);
  auto last = stream.nextNonHeartbeat();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->type, "error");
  EXPECT_EQ(last->data["error"]["code"], "unauthenticated");
  EXPECT_FALSE(stream.nextNonHeartbeat());
  EXPECT_TRUE(stream.ended());
}

// Fifty accounts are made in parallel, then fifty threads look up the family by invite code and
// join it at the same moment. Every join must succeed and the count must reach 51 with the owner,
// so no concurrent join is lost.
TEST_F(ServiceTest, FiftyPeopleJoiningAtOnceAllCount) {
  const Account owner = signUp(client(), uniqueEmail("popular"));
  const std::string code = uniqueInviteCode();
  const json family = createFamily(owner, "Big", code);
  std::vector<std::future<Account>> signups;
  for (int i = 0; i < 50; ++i)
    signups.push_back(
        std::async(std::launch::async, [&] { return signUp(client(), uniqueEmail("crowd")); }));
  std::vector<Account> people;
  for (auto& f : signups) people.push_back(f.get());

  // A spin barrier: each task counts itself in and yields until all fifty have started. Their
  // requests then go out as close together as the threads allow.
  std::atomic<int> ready{0};
  std::vector<std::future<int>> joins;
  for (const Account& p : people) {
    // The account is copied into each task, while the counter and the fixture are shared by
    // reference.
    joins.push_back(std::async(std::launch::async, [&, p] {
      ++ready;
      while (ready < 50) std::this_thread::yield();
      auto found = as(p).post("/v1/collections/families/query", inviteQuery(code));
      // A look-up answer other than exactly one family ends the task there with the look-up's
      // status. The final count of 51 shows whether every join took place.
      if (found.status != 200 || found.json()["documents"].size() != 1) return found.status;
      const std::string id = found.json()["documents"][0]["id"];
      return as(p)
          .send("PATCH", "/v1/collections/families/documents/" + id, joinWrite(p.uid).dump())
          .status;
    }));
  }
  for (auto& j : joins) EXPECT_EQ(j.get(), 200);
  auto read = as(owner).post("/v1/collections/families/query", membersQuery(owner.uid));
  const json doc = read.json()["documents"][0];
  EXPECT_EQ(doc["id"], family["id"]);
  EXPECT_EQ(doc["fields"]["members"]["array"].size(), 51u);
  EXPECT_EQ(doc["fields"]["memberCount"], json({{"integer", "51"}}));
}

// Eight identical joins by one guest at once. Exactly one may succeed and the rest are refused,
// and the guest appears in members once.
TEST_F(ServiceTest, OverlappingJoinsOfOnePersonCountOnce) {
  const Account owner = signUp(client(), uniqueEmail("host"));
  const Account guest = signUp(client(), uniqueEmail("guest"));
  const json family = createFamily(owner, "Once");
  const std::string path = "/v1/collections/families/documents/" + family["id"].get<std::string>();
  // With eight tasks behind one barrier, at least some of the joins reach the service at the same
  // time.
  constexpr int kTries = 8;  // more than two, so that some surely overlap
  std::atomic<int> ready{0};
  std::vector<std::future<int>> tries;
  for (int i = 0; i < kTries; ++i)
    tries.push_back(std::async(std::launch::async, [&] {
      ++ready;
      while (ready < kTries) std::this_thread::yield();
      return as(guest).send("PATCH", path, joinWrite(guest.uid).dump()).status;
    }));
  int ok = 0, refused = 0;
  // Each answer lands in ok or refused. Any status other than 200 counts as refused, whatever its
  // code.
  for (auto& t : tries) (t.get() == 200 ? ok : refused)++;
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(refused, kTries - 1);
  // Reading by the guest's own membership also shows that the one successful join stored the
  // guest.
  const json doc = as(guest)
                       .post("/v1/collections/families/query", membersQuery(guest.uid))
                       .json()["documents"][0];
  EXPECT_EQ(doc["fields"]["members"],
            json({{"array", {textValue(owner.uid), textValue(guest.uid)}}}));
  EXPECT_EQ(doc["fields"]["memberCount"], json({{"integer", "2"}}));
}

// Sends raw bytes and returns the status line's code (0 when the connection closed).
int rawStatus(const ServiceProcess& s, const std::string& bytes) {
  // A plain TCP connection lets the test send bytes the test client would not form. A failed
  // connect returns -1, kept apart from 0, which means the service closed the connection before a
  // status line.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(s.port());
  inet_pton(AF_INET, s.host().c_str(), &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string got;
  pollfd p{fd, POLLIN, 0};
  // Reads until there are at least 12 bytes, enough for "HTTP/1.1 " and a three-digit code. It
  // also stops when a poll waits kAnswerBound without data, or when the peer closes.
  while (got.size() < 12 && ::poll(&p, 1, static_cast<int>(kAnswerBound.count())) > 0) {
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // Characters 9 to 11 hold the code: in "HTTP/1.1 413 Payload Too Large" they are "413".
  return got.size() >= 12 ? std::stoi(got.substr(9, 3)) : 0;
}

// Each malformed request must get its status and code. The family is then read back unchanged, so
// none of them wrote anything and the service still answers.
TEST_F(ServiceTest, BadInputGetsAClearRefusalAndChangesNothing) {
  const Account a = signUp(client(), uniqueEmail("bad-input"));
  const json family = createFamily(a, "Steady");
  const std::string doc = "/v1/collections/families/documents/" + family["id"].get<std::string>();
  const std::string families = "/v1/collections/families/documents";
  // A name of 1100 KiB, 1,126,400 bytes, makes the body larger than the service accepts, so it is
  // refused with 413.
  std::string huge = newFamily(a.uid, std::string(1100 * 1024, 'x'), uniqueInviteCode()).dump();
  // The filter value is a bare uid string rather than a typed value such as a text value, so the
  // query is refused.
  const json wrongTypeFilter = {
      {"where", {{{"field", "members"}, {"op", "array-contains"}, {"value", a.uid}}}}};
  struct Case {
    const char* what;
    std::string method, path, body;
    int status;
    std::string code;
  };
  // 1e999 lies beyond the range of a double, whether it is a field value, a negative value, a
  // limit or an e-mail. Routing misses are 404 not-found, while a known document path with DELETE
  // is 405.
  const std::vector<Case> cases = {
      {"malformed JSON", "POST", families, "{\"fields\":", 400, "invalid-argument"},
      {"not an object", "POST", families, "[1,2]", 400, "invalid-argument"},
      {"deep nesting", "POST", families, std::string(5000, '[') + std::string(5000, ']'), 400,
       "invalid-argument"},
      {"invalid UTF-8", "POST", families, "{\"fields\":{\"name\":{\"text\":\"\xff\xfe\"}}}", 400,
       "invalid-argument"},
      {"wrong value type", "POST", families, "{\"fields\":{\"name\":{\"text\":5}}}", 400,
       "invalid-argument"},
      {"unknown value type", "POST", families, "{\"fields\":{\"name\":{\"string\":\"x\"}}}", 400,
       "invalid-argument"},
      {"unknown write key", "PATCH", doc, "{\"transforms\":[],\"merge\":true}", 400,
       "invalid-argument"},
      {"unknown transform", "PATCH", doc,
       "{\"transforms\":[{\"field\":\"members\",\"arrayRemove\":[]}]}", 400, "invalid-argument"},
      {"unknown filter operation", "POST", "/v1/collections/families/query",
       "{\"where\":[{\"field\":\"members\",\"op\":\"in\",\"value\":{\"null\":null}}]}", 400,
       "invalid-argument"},
      {"filter value not typed", "POST", "/v1/collections/families/query", wrongTypeFilter.dump(),
       400, "invalid-argument"},
      {"integer out of range", "PATCH", doc,
       "{\"transforms\":[{\"field\":\"memberCount\",\"increment\":{\"integer\":"
       "\"99999999999999999999\"}}]}",
       400, "invalid-argument"},
      {"double that overflows", "POST", families, "{\"fields\":{\"name\":{\"double\":1e999}}}", 400,
       "invalid-argument"},
      {"negative double that overflows", "PATCH", doc,
       "{\"fields\":{\"name\":{\"double\":-1e999}}}", 400, "invalid-argument"},
      {"limit that overflows", "POST", "/v1/collections/families/query", "{\"limit\":1e999}", 400,
       "invalid-argument"},
      {"sign-in with a number that overflows", "POST", "/v1/accounts/sign-in",
       "{\"email\":-1e999,\"password\":\"secret1\"}", 400, "invalid-argument"},
      {"sign-up with a number", "POST", "/v1/accounts/sign-up",
       "{\"email\":5,\"password\":\"secret1\"}", 400, "invalid-argument"},
      {"sign-up with an extra key", "POST", "/v1/accounts/sign-up",
       "{\"email\":\"x@y.zz\",\"password\":\"secret1\",\"admin\":true}", 400, "invalid-argument"},
      {"oversized body", "POST", families, huge, 413, "payload-too-large"},
      {"unknown path", "GET", "/v1/nothing", "", 404, "not-found"},
      {"bad collection name", "POST", "/v1/collections/fam%20ilies/query", "{}", 404, "not-found"},
      {"bad document id", "PATCH", "/v1/collections/families/documents/short", "{}", 404,
       "not-found"},
      {"wrong method", "DELETE", doc, "", 405, "method-not-allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = as(a).send(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
    EXPECT_EQ(r.code(), c.code);
  }
  // NONSENSE is no request line, so the answer is 400. A single header line of 20000 bytes is
  // refused with 413 before the header ends.
  EXPECT_EQ(rawStatus(service(), "NONSENSE\r\n\r\n"), 400);
  EXPECT_EQ(rawStatus(service(), "GET / HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n"),
            413);

  // Still serving, and the family is as it was.
  auto read = as(a).post("/v1/collections/families/query", membersQuery(a.uid));
  ASSERT_EQ(read.status, 200);
  ASSERT_EQ(read.json()["documents"].size(), 1u);
  EXPECT_EQ(read.json()["documents"][0], family);
}

// After five wrong passwords, even the right one is refused with 429 and a Retry-After. The
// back-off is 600000 ms, ten minutes.
TEST(ServiceThrottling, RepeatedFailedSignInsAreRefusedForAWhile) {
  // A back-off window that no slow request outlasts.
  ServiceProcessOptions options;
  options.extraArgs = {"--sign-in-backoff-ms", "600000"};
  // A process of its own, so the throttle starts empty and never touches the suite's shared
  // service.
  ServiceProcess service(options);
  TestClient client(service);
  const Account a = signUp(client, "throttled@example.com", "right-password");
  // Each of the five failures is still told invalid-credential. Only the sixth attempt meets the
  // throttle.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(
        client.post("/v1/accounts/sign-in", {{"email", a.email}, {"password", "wrong"}}).code(),
        "invalid-credential");
  auto r =
      client.post("/v1/accounts/sign-in", {{"email", a.email}, {"password", "right-password"}});
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.code(), "too-many-requests");
  EXPECT_FALSE(r.retryAfter.empty());
  // Another account from the same address is not held back by it.
  const Account b = signUp(client, "free@example.com", "right-password");
  EXPECT_EQ(
      client.post("/v1/accounts/sign-in", {{"email", b.email}, {"password", "right-password"}})
          .status,
      200);
}

// A burst of 3 per person, with one more look-up per 600000 ms. a's fourth look-up is refused,
// while b's first look-up and a's members query are not.
TEST(ServiceThrottling, InviteCodeLookupsAreLimitedPerPerson) {
  ServiceProcessOptions options;
  options.extraArgs = {"--lookup-burst-person", "3", "--lookup-interval-person-ms", "600000"};
  ServiceProcess service(options);
  TestClient client(service);
  const Account a = signUp(client, "guesser@example.com");
  const Account b = signUp(client, "patient@example.com");
  // Three look-ups for a code that matches nothing still count against the burst.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(client.withToken(a.token)
                  .post("/v1/collections/families/query", inviteQuery("TVL-AAAAAA"))
                  .status,
              200);
  auto r =
      client.withToken(a.token).post("/v1/collections/families/query", inviteQuery("TVL-AAAAAB"));
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.code(), "resource-exhausted");
  EXPECT_FALSE(r.retryAfter.empty());
  EXPECT_EQ(client.withToken(b.token)
                .post("/v1/collections/families/query", inviteQuery("TVL-AAAAAA"))
                .status,
            200);
  // The members list is not a look-up and stays available.
  EXPECT_EQ(
      client.withToken(a.token).post("/v1/collections/families/query", membersQuery(a.uid)).status,
      200);
}

// A stream whose client reads nothing must be closed with a resource-exhausted error rather than
// let its events pile up. Afterwards the service must keep answering.
TEST(ServiceBackpressure, AStreamThatDoesNotReadIsClosedWithAnError) {
  ServiceProcessOptions options;
  // The stream queue holds four events. A limit of 1000 families per hour lets the 400 creations
  // through.
  options.extraArgs = {"--stream-queue-events", "4", "--families-per-hour", "1000"};
  ServiceProcess service(options);
  TestClient client(service);
  const Account owner = signUp(client, "slow-reader@example.com");
  // 400 families with names of 1000 bytes: a snapshot of some 450 KB. Made by eight
  // writers at once, so that the commits are shared.
  std::vector<std::future<std::string>> writers;
  // Writer w makes families w, w+8, w+16 and so on below 400, fifty each. Each writer returns the
  // id of its last family, and the id from the last writer to be waited on names the family joined
  // below.
  for (int w = 0; w < 8; ++w)
    writers.push_back(std::async(std::launch::async, [&, w] {
      std::string id;
      for (int i = w; i < 400; i += 8) {
        auto created = client.withToken(owner.token)
                           .post("/v1/collections/families/documents",
                                 newFamily(owner.uid, std::string(1000, 'n'), inviteCodeFor(i)));
        // An empty id marks a failed creation, checked once the writers are waited on.
        if (created.status != 200) return std::string();
        id = created.json()["document"]["id"];
      }
      return id;
    }));
  std::string id;
  for (auto& w : writers) {
    id = w.get();
    ASSERT_FALSE(id.empty()) << "a family could not be made";
  }
  const std::string path = "/v1/collections/families/documents/" + id;
  EventStream stream(client.withToken(owner.token), "families", membersQuery(owner.uid), 4096);
  ASSERT_EQ(stream.status(), 200);
  // Nothing is read while each join makes a new snapshot of some 450 KB: far more than the
  // socket buffers and the stream's queue hold.
  constexpr int kJoins = 20;
  // Each join adds a member to a family in the members query, so each one makes a new snapshot for
  // the stream.
  for (int i = 0; i < kJoins; ++i) {
    const Account p = signUp(client, "joiner" + std::to_string(i) + "@example.com");
    ASSERT_EQ(client.withToken(p.token).send("PATCH", path, joinWrite(p.uid).dump()).status, 200);
  }
  int snapshots = 0;
  std::optional<Event> e;
  // The first snapshot plus one per join would make 21. Reading stops at the first event that is
  // not a snapshot, and fewer than 21 snapshots shows some were dropped before the error.
  for (int i = 0; i <= kJoins + 1; ++i) {
    e = stream.nextNonHeartbeat();
    if (!e || e->type != "snapshot") break;
    ++snapshots;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, "error");
  EXPECT_EQ(e->data["error"]["code"], "resource-exhausted");
  EXPECT_LT(snapshots, kJoins + 1);
  // After the error nothing more arrives and the connection has ended.
  EXPECT_FALSE(stream.nextNonHeartbeat());
  EXPECT_TRUE(stream.ended());
  // The service goes on serving.
  EXPECT_EQ(client.withToken(owner.token).send("GET", "/v1/accounts/me").status, 200);
}

// A request line and then one header line after another, never the end of the header.
TricklingOptions tricklingHeaders(const ServiceProcess& service, int connections) {
  TricklingOptions o;
  o.port = service.port();
  o.connections = connections;
  // The head never ends with the blank line, so the service keeps waiting for the rest of the
  // header.
  o.head = "GET /v1/accounts/me HTTP/1.1\r\nHost: x\r\n";
  o.piece = "X-Trickle: 1\r\n";
  return o;
}

// 300 connections from loopback against a process allowed 300 open files. The service must refuse
// each one beyond the per-address limit of 128 with 429 and still answer an ordinary client.
TEST(ServiceConnections, TricklingConnectionsFromOneAddressLeaveRoomForOthers) {
  // A small server: the attacker alone would use up its descriptors. Deadlines that only
  // a hang reaches, so that no trickler is cut off however slow the machine is.
  ServiceProcessOptions options;
  // With room for no more than 300 descriptors, letting every trickler stay open would leave none
  // for other clients.
  options.openFileLimit = 300;
  options.extraArgs = {"--header-timeout-ms", "900000", "--request-timeout-ms", "900000"};
  ServiceProcess service(options);
  TestClient client(service);
  const Account a = signUp(client, "ordinary@example.com");

  constexpr int kTricklers = 300;
  constexpr int kPerAddress = 128;  // the service's default
  TricklingClients attack(tricklingHeaders(service, kTricklers));
  // The service has met them all once it has refused every one over the address's limit.
  const auto allRefused = [&](const TricklingTally& t) {
    // 300 tricklers less 128 allowed leaves 172. Once 172 have answers, every one over the limit
    // has been refused.
    return t.answeredCount() >= kTricklers - kPerAddress;
  };
  ASSERT_TRUE(attack.waitUntil(allRefused, kAnswerBound));

  // The tally is taken right after the answer, so it shows the tricklers' state while the ordinary
  // request was served.
  auto me = client.withToken(a.token).send("GET", "/v1/accounts/me");
  const TricklingTally whenAnswered = attack.tally();
  EXPECT_EQ(me.status, 200);
  // Answered while the attack still held every connection it was let open: none had
  // timed out to make room.
  EXPECT_EQ(whenAnswered.closedUnanswered, 0);
  // The ones over the address's limit are refused at once, with an answer.
  EXPECT_TRUE(attack.waitUntil(allRefused, kAnswerBound));
  const TricklingTally t = attack.tally();
  // Every answer that came must be a 429, none of another status.
  EXPECT_EQ(t.answered.count(429), t.answered.size()) << "only resource-exhausted refusals";
  // No more than 128 stay open, the per-address limit.
  EXPECT_LE(t.open, kPerAddress);
}

// Starting with an open-file limit of 90 must fail with a message naming that limit. If the
// constructor returns instead, the test fails.
TEST(ServiceConnections, AnOpenFileLimitTooLowForConnectionsStopsTheStart) {
  ServiceProcessOptions options;
  options.openFileLimit = 90;
  try {
    ServiceProcess service(options);
    ADD_FAILURE() << "started with room for hardly any connection";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("the open-file limit (90) leaves room for only"),
              std::string::npos)
        << e.what();
  }
}

// Each case starts its own service with its deadlines and one trickling client. The client must be
// finished, with nothing open, within kAnswerBound, and the case says whether it got an answer or
// was closed without one.
TEST(ServiceConnections, SlowRequestsEndAtTheirDeadlines) {
  const std::string signIn =
      "POST /v1/accounts/sign-in HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
      "Content-Length: 20\r\n\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> serveArgs;
    std::string head, piece;
    int pieces;
    bool answered;
  };
  // pieces -1 marks the endless trickles, while 20 single spaces exactly fill the body's
  // Content-Length of 20. The header deadline covers only the header, so in the second case the
  // request's 600000 ms deadline governs the slow body.
  const std::vector<Case> cases = {
      {"a header that trickles ends at the header deadline",
       {"--header-timeout-ms", "300", "--request-timeout-ms", "600000"},
       "GET /v1/accounts/me HTTP/1.1\r\nHost: x\r\n",
       "X-Trickle: 1\r\n",
       -1,
       false},
      {"a body slower than the header deadline but within the request's is read",
       {"--header-timeout-ms", "300", "--request-timeout-ms", "600000"},
       signIn,
       " ",
       20,
       true},
      {"a body that trickles ends at the request deadline",
       {"--request-timeout-ms", "300"},
       signIn,
       " ",
       -1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServiceProcessOptions options;
    options.extraArgs = c.serveArgs;
    ServiceProcess service(options);
    TricklingOptions slow;
    slow.port = service.port();
    slow.head = c.head;
    slow.piece = c.piece;
    slow.pieces = c.pieces;
    TricklingClients client(slow);
    ASSERT_TRUE(
        client.waitUntil([](const TricklingTally& t) { return t.open == 0; }, kAnswerBound));
    const TricklingTally t = client.tally();
    // Exactly one connection per case, so either one answer and no unanswered close, or the
    // reverse.
    EXPECT_EQ(t.answeredCount(), c.answered ? 1 : 0);
    EXPECT_EQ(t.closedUnanswered, c.answered ? 0 : 1);
  }
}

// An open stream must receive an unavailable error and end while the service stops. stop() must
// return 0, and the log must say stopped.
TEST(ServiceShutdown, SigtermEndsOpenStreamsAndExitsCleanly) {
  ServiceProcess service;
  TestClient client(service);
  const Account a = signUp(client, "leaving@example.com");
  EventStream stream(client.withToken(a.token), "families", membersQuery(a.uid));
  ASSERT_EQ(stream.status(), 200);
  ASSERT_TRUE(stream.nextNonHeartbeat());
  // stop() runs on another thread because it waits for the process, while the stream still has to
  // be read here.
  auto exit = std::async(std::launch::async, [&] { return service.stop(); });
  auto last = stream.nextNonHeartbeat();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->type, "error");
  EXPECT_EQ(last->data["error"]["code"], "unavailable");
  EXPECT_FALSE(stream.nextNonHeartbeat());
  // Waited on only after the stream has ended, so the error event is read before the process is
  // gone.
  EXPECT_EQ(exit.get(), 0);
  EXPECT_NE(service.log().find("stopped"), std::string::npos);
}

}  // namespace
}  // namespace tovela::backend::testing
