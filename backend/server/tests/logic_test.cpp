// Request-independent logic: value wire form and ordering, writes, queries, access
// rules, throttles and body parsing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <future>
#include <latch>

#include "access_rules.h"
#include "api_error.h"
#include "connection_gate.h"
#include "hashing_pool.h"
#include "query.h"
#include "service.h"
#include "sign_in_throttle.h"
#include "throttle.h"
#include "value.h"
#include "write_op.h"

namespace tovela::backend {
namespace {

using nlohmann::json;

ErrorCode codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ApiError& e) {
    return e.code();
  }
  ADD_FAILURE() << "no ApiError thrown";
  return ErrorCode::Internal;
}

TEST(ValueWireForm, RoundTripsEveryTypeExactly) {
  const std::vector<json> cases = {
      {{"null", nullptr}},
      {{"boolean", false}},
      {{"integer", "9223372036854775807"}},
      {{"integer", "-9223372036854775808"}},
      {{"double", 0.1}},
      {{"double", "NaN"}},
      {{"double", "-Infinity"}},
      {{"text", "Fam\xC3\xADlia \xD8\xAE\xD8\xA7\xD9\x86\xD9\x88\xD8\xA7\xD8\xAF\xD9\x87"}},
      {{"timestamp", "2024-02-29T23:59:59.123456789Z"}},
      {{"timestamp", "0001-01-01T00:00:00.000000000Z"}},
      {{"timestamp", "9999-12-31T23:59:59.999999999Z"}},
      {{"array", {{{"integer", "1"}}, {{"array", json::array()}}}}},
      {{"map", {{"a", {{"text", "x"}}}, {"b", {{"map", json::object()}}}}}},
  };
  for (const json& c : cases) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(codec::toJson(decodeValue(c, "v")), c);
  }
}

TEST(ValueWireForm, AcceptsLooserInputForms) {
  EXPECT_EQ(codec::toJson(decodeValue({{"integer", 42}}, "v")), json({{"integer", "42"}}));
  EXPECT_EQ(codec::toJson(decodeValue({{"timestamp", "2026-01-02T03:04:05Z"}}, "v")),
            json({{"timestamp", "2026-01-02T03:04:05.000000000Z"}}));
  EXPECT_EQ(codec::toJson(decodeValue({{"timestamp", "2026-01-02T03:04:05.5Z"}}, "v")),
            json({{"timestamp", "2026-01-02T03:04:05.500000000Z"}}));
}

TEST(ValueWireForm, RefusesMalformedValues) {
  json deep = {{"null", nullptr}};
  for (int i = 0; i < kMaxValueDepth + 1; ++i) deep = {{"array", {deep}}};
  const std::vector<json> cases = {
      {{"integer", "12a"}},
      {{"integer", "9223372036854775808"}},
      {{"integer", "+1"}},
      {{"integer", 1.5}},
      {{"integer", 18446744073709551615ull}},
      {{"double", "nan"}},
      {{"boolean", 1}},
      {{"text", 1}},
      {{"timestamp", "2026-02-29T00:00:00Z"}},
      {{"timestamp", "2026-01-01T00:00:00+01:00"}},
      {{"timestamp", "2026-01-01T24:00:00Z"}},
      {{"timestamp", "2026-01-01T00:00:00.1234567891Z"}},
      {{"timestamp", "0000-01-01T00:00:00Z"}},
      {{"colour", "red"}},
      {{"text", "a"}, {"null", nullptr}},
      json::object(),
      json("plain"),
      {{"map", {{"", {{"null", nullptr}}}}}},
      {{"map", {{"bad\nkey", {{"null", nullptr}}}}}},
      deep,
  };
  for (const json& c : cases) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(codeOf([&] { decodeValue(c, "v"); }), ErrorCode::InvalidArgument);
  }
}

TEST(ValueOrdering, OrdersAcrossAndWithinTypes) {
  const std::vector<Value> ascending = {
      Value(),
      Value(false),
      Value(true),
      Value(std::nan("")),
      Value(-INFINITY),
      Value(INT64_MIN),
      Value(-1),
      Value(0.5),
      Value(1),
      Value(1.0),
      Value(1.5),
      Value(INT64_MAX),
      Value(9.3e18),
      Value(Timestamp{-100, 0}),
      Value(Timestamp{5, 1}),
      Value(""),
      Value("B"),
      Value("a"),
      Value(List{}),
      Value(List{Value(1)}),
      Value(List{Value(1), Value()}),
      Value(Map{}),
      Value(Map{{"a", Value(1)}}),
  };
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(compareValues(ascending[i], ascending[i + 1]) < 0);
    EXPECT_TRUE(compareValues(ascending[i + 1], ascending[i]) > 0);
    EXPECT_FALSE(sameValue(ascending[i], ascending[i + 1]));
  }
}

TEST(ValueOrdering, EqualityIgnoresSignOfZeroButNotType) {
  EXPECT_TRUE(sameValue(Value(0.0), Value(-0.0)));
  EXPECT_TRUE(sameValue(Value(std::nan("")), Value(-std::nan(""))));
  EXPECT_FALSE(sameValue(Value(1), Value(1.0)));
  EXPECT_TRUE(sameValue(Value(Map{{"b", Value()}, {"a", Value()}}),
                        Value(Map{{"a", Value()}, {"b", Value()}})));
}

// The keys are stored in the field index: their bytes must not change.
TEST(ValueOrdering, CanonicalKeysKeepTheirStoredBytes) {
  struct Case {
    Value value;
    std::string_view bytes;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {Value(), "\x01"sv},
      {Value(true), "\x02\x01"sv},
      {Value(-1), "\x03\x7f\xff\xff\xff\xff\xff\xff\xff"sv},
      {Value(-0.0), "\x04\0\0\0\0\0\0\0\0"sv},
      {Value(Timestamp{-1, 5}), "\x05\x7f\xff\xff\xff\xff\xff\xff\xff\0\0\0\x05"sv},
      {Value("ab"), "\x06\0\0\0\x02\x61\x62"sv},
      {Value(List{Value(1)}), "\x07\0\0\0\x01\x03\x80\0\0\0\0\0\0\x01"sv},
      {Value(Map{{"b", Value()}, {"a", Value(true)}}),
       "\x08\0\0\0\x02\0\0\0\x01\x61\x02\x01\0\0\0\x01\x62\x01"sv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(codec::toJson(c.value).dump());
    EXPECT_EQ(canonicalKey(c.value), c.bytes);
  }
}

Map fieldsOf(const json& j) {
  return decodeFields(j, "fields");
}

TEST(ApplyWrite, AppliesTransformsOnStoredFields) {
  const Timestamp now{1700000000, 5};
  Map fields = fieldsOf({{"members", {{"array", {{{"text", "a"}}, {{"text", "b"}}}}}},
                         {"memberCount", {{"integer", "2"}}},
                         {"name", {{"text", "old"}}}});
  WriteOp op = parseWrite({{"fields", {{"name", {{"text", "new"}}}}},
                           {"transforms",
                            {{{"field", "members"},
                              {"arrayUnion", {{{"text", "b"}}, {{"text", "c"}}, {{"text", "c"}}}}},
                             {{"field", "memberCount"}, {"increment", {{"integer", "-3"}}}},
                             {{"field", "seen"}, {"serverTimestamp", true}},
                             {{"field", "tags"}, {"arrayUnion", {{{"integer", "1"}}}}},
                             {{"field", "hits"}, {"increment", {{"integer", "7"}}}}}}});
  applyWrite(op, now, fields);
  EXPECT_EQ(codec::fieldsToJson(fields),
            json({{"members", {{"array", {{{"text", "a"}}, {{"text", "b"}}, {{"text", "c"}}}}}},
                  {"memberCount", {{"integer", "-1"}}},
                  {"name", {{"text", "new"}}},
                  {"seen", {{"timestamp", codec::formatTimestampText(now)}}},
                  {"tags", {{"array", {{{"integer", "1"}}}}}},
                  {"hits", {{"integer", "7"}}}}));
}

TEST(ApplyWrite, RefusesTransformsThatDoNotFitTheStoredValue) {
  struct Case {
    const char* what;
    json stored;
    json transform;
  };
  const std::vector<Case> cases = {
      {"union on text", {{"f", {{"text", "x"}}}}, {{"field", "f"}, {"arrayUnion", json::array()}}},
      {"increment on double",
       {{"f", {{"double", 1.0}}}},
       {{"field", "f"}, {"increment", {{"integer", "1"}}}}},
      {"increment overflow",
       {{"f", {{"integer", "9223372036854775807"}}}},
       {{"field", "f"}, {"increment", {{"integer", "1"}}}}},
      {"decrement overflow",
       {{"f", {{"integer", "-9223372036854775808"}}}},
       {{"field", "f"}, {"increment", {{"integer", "-1"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Map fields = fieldsOf(c.stored);
    const Map before = fields;
    WriteOp op = parseWrite({{"transforms", {c.transform}}});
    EXPECT_EQ(codeOf([&] { applyWrite(op, {}, fields); }), ErrorCode::FailedPrecondition);
  }
}

TEST(ParseWrite, RefusesMalformedWrites) {
  const std::vector<json> cases = {
      json::array(),
      {{"fields", {{"a", {{"null", nullptr}}}}}, {"extra", 1}},
      {{"fields", {{"a", {{"null", nullptr}}}}},
       {"transforms", {{{"field", "a"}, {"serverTimestamp", true}}}}},
      {{"transforms",
        {{{"field", "a"}, {"serverTimestamp", true}},
         {{"field", "a"}, {"serverTimestamp", true}}}}},
      {{"transforms", {{{"field", "a"}, {"serverTimestamp", false}}}}},
      {{"transforms", {{{"field", "a"}, {"increment", {{"double", 1.0}}}}}}},
      {{"transforms", {{{"field", "a"}, {"arrayRemove", json::array()}}}}},
      {{"transforms",
        {{{"field", "a"}, {"serverTimestamp", true}, {"increment", {{"integer", "1"}}}}}}},
      {{"transforms", {{{"serverTimestamp", true}, {"x", 1}}}}},
      {{"fields", {{"", {{"null", nullptr}}}}}},
  };
  for (const json& c : cases) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(codeOf([&] { parseWrite(c); }), ErrorCode::InvalidArgument);
  }
}

TEST(ParseQuery, RefusesMalformedQueries) {
  const json f = {{"field", "a"}, {"op", "array-contains"}, {"value", {{"null", nullptr}}}};
  const std::vector<json> cases = {
      json::array(),
      {{"where", {f, f}}},
      {{"where", {{{"field", "a"}, {"op", "<"}, {"value", {{"null", nullptr}}}}}}},
      {{"where", {{{"field", "a"}, {"op", "=="}}}}},
      {{"where", {{{"field", "a"}, {"op", "=="}, {"value", {{"null", nullptr}}}, {"x", 1}}}}},
      {{"where", f}},
      {{"limit", 0}},
      {{"limit", 10001}},
      {{"limit", "1"}},
      {{"orderBy", {{"field", "a"}, {"direction", "up"}}}},
      {{"orderBy", {{"direction", "asc"}}}},
      {{"select", json::array()}},
  };
  for (const json& c : cases) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(codeOf([&] { parseQuery(c); }), ErrorCode::InvalidArgument);
  }
}

TEST(QueryMatching, FiltersOrdersAndBreaksTiesById) {
  auto doc = [](std::string id, json fields) {
    return Document{std::move(id), decodeFields(fields, "f"), {}, {}};
  };
  const std::vector<Document> docs = {
      doc("d1", {{"m", {{"array", {{{"text", "u"}}}}}}, {"t", {{"integer", "2"}}}}),
      doc("d2",
          {{"m", {{"array", {{{"text", "u"}}, {{"text", "v"}}}}}}, {"t", {{"integer", "5"}}}}),
      doc("d0", {{"m", {{"array", {{{"text", "u"}}}}}}, {"t", {{"integer", "5"}}}}),
      doc("d3", {{"m", {{"array", {{{"text", "u"}}}}}}}),              // no ordering field
      doc("d4", {{"m", {{"text", "u"}}}, {"t", {{"integer", "9"}}}}),  // not an array
      doc("d5", {{"m", {{"array", {{{"text", "w"}}}}}}, {"t", {{"integer", "1"}}}}),
  };
  const Query q = parseQuery(
      {{"where", {{{"field", "m"}, {"op", "array-contains"}, {"value", {{"text", "u"}}}}}},
       {"orderBy", {{"field", "t"}, {"direction", "desc"}}}});
  std::vector<Document> hits;
  for (const auto& d : docs)
    if (matchesQuery(q, d.fields)) hits.push_back(d);
  std::sort(hits.begin(), hits.end(),
            [&](const Document& a, const Document& b) { return sortsBefore(q, a, b); });
  std::vector<std::string> ids;
  for (const auto& d : hits) ids.push_back(d.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"d0", "d2", "d1"}));
}

// Access rules for families, as a table of allowed and refused requests by person "u1".
TEST(FamilyRules, AllowOnlyTheFamilyOperations) {
  const std::string me = "u1";
  auto members = [](const std::string& uid) {
    return json{
        {"where", {{{"field", "members"}, {"op", "array-contains"}, {"value", {{"text", uid}}}}}},
        {"orderBy", {{"field", "createdAt"}, {"direction", "desc"}}}};
  };
  auto invite = [](json extra) {
    json q = {
        {"where", {{{"field", "inviteCode"}, {"op", "=="}, {"value", {{"text", "TVL-ABCDEF"}}}}}}};
    if (extra.is_object()) q.update(extra);
    return q;
  };
  auto family = [&](std::function<void(json&)> edit) {
    json w = {{"fields",
               {{"name", {{"text", "Home"}}},
                {"ownerId", {{"text", me}}},
                {"members", {{"array", {{{"text", me}}}}}},
                {"memberCount", {{"integer", "1"}}},
                {"inviteCode", {{"text", "TVL-ABC234"}}}}},
              {"transforms", {{{"field", "createdAt"}, {"serverTimestamp", true}}}}};
    edit(w);
    return w;
  };
  auto join = [&](std::function<void(json&)> edit) {
    json w = {{"transforms",
               {{{"field", "members"}, {"arrayUnion", {{{"text", me}}}}},
                {{"field", "memberCount"}, {"increment", {{"integer", "1"}}}}}}};
    edit(w);
    return w;
  };
  enum class Op { Query, Listen, Add, Update };
  struct Case {
    const char* what;
    Op op;
    std::string collection;
    json body;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"list own families", Op::Query, "families", members(me), true},
      {"listen to own families", Op::Listen, "families", members(me), true},
      {"list someone else's families", Op::Query, "families", members("u2"), false},
      {"list all families", Op::Query, "families", json::object(), false},
      {"members plus a second filter", Op::Query, "families",
       [&] {
         json q = members(me);
         q["where"].push_back({{"field", "name"}, {"op", "=="}, {"value", {{"text", "x"}}}});
         return q;
       }(),
       false},
      {"members by equality",
       Op::Query,
       "families",
       {{"where", {{{"field", "members"}, {"op", "=="}, {"value", {{"text", me}}}}}}},
       false},
      {"look up an invite code", Op::Query, "families", invite({{"limit", 1}}), true},
      {"look up without limit", Op::Query, "families", invite({}), false},
      {"look up with limit 2", Op::Query, "families", invite({{"limit", 2}}), false},
      {"look up with ordering", Op::Query, "families",
       invite({{"limit", 1}, {"orderBy", {{"field", "name"}}}}), false},
      {"listen to an invite code", Op::Listen, "families", invite({{"limit", 1}}), false},
      {"read another collection", Op::Query, "users", members(me), false},
      {"create a family", Op::Add, "families", family([](json&) {}), true},
      {"create with another owner", Op::Add, "families", family([](json& w) {
         w["fields"]["ownerId"] = {{"text", "u2"}};
       }),
       false},
      {"create with two members", Op::Add, "families", family([&](json& w) {
         w["fields"]["members"] = {{"array", {{{"text", me}}, {{"text", "u2"}}}}};
       }),
       false},
      {"create with count 2", Op::Add, "families", family([](json& w) {
         w["fields"]["memberCount"] = {{"integer", "2"}};
       }),
       false},
      {"create with a double count", Op::Add, "families", family([](json& w) {
         w["fields"]["memberCount"] = {{"double", 1.0}};
       }),
       false},
      {"create with a lower-case code", Op::Add, "families", family([](json& w) {
         w["fields"]["inviteCode"] = {{"text", "TVL-abc234"}};
       }),
       false},
      {"create with a code holding O", Op::Add, "families", family([](json& w) {
         w["fields"]["inviteCode"] = {{"text", "TVL-ABCO23"}};
       }),
       false},
      {"create with a client time", Op::Add, "families", family([](json& w) {
         w.erase("transforms");
         w["fields"]["createdAt"] = {{"timestamp", "2026-01-01T00:00:00Z"}};
       }),
       false},
      {"create with an extra field", Op::Add, "families", family([](json& w) {
         w["fields"]["admin"] = {{"boolean", true}};
       }),
       false},
      {"create without a name", Op::Add, "families",
       family([](json& w) { w["fields"].erase("name"); }), false},
      {"create with a name of 1024 bytes", Op::Add, "families", family([](json& w) {
         w["fields"]["name"] = {{"text", std::string(1024, 'n')}};
       }),
       true},
      {"create with a name of 1025 bytes", Op::Add, "families", family([](json& w) {
         w["fields"]["name"] = {{"text", std::string(1025, 'n')}};
       }),
       false},
      {"create with a numeric name", Op::Add, "families", family([](json& w) {
         w["fields"]["name"] = {{"integer", "5"}};
       }),
       false},
      {"create in another collection", Op::Add, "notes", family([](json&) {}), false},
      {"join", Op::Update, "families", join([](json&) {}), true},
      {"join someone else", Op::Update, "families", join([](json& w) {
         w["transforms"][0]["arrayUnion"] = {{{"text", "u2"}}};
       }),
       false},
      {"join with two ids", Op::Update, "families", join([&](json& w) {
         w["transforms"][0]["arrayUnion"] = {{{"text", me}}, {{"text", "u2"}}};
       }),
       false},
      {"join raising the count by 2", Op::Update, "families", join([](json& w) {
         w["transforms"][1]["increment"] = {{"integer", "2"}};
       }),
       false},
      {"join without raising the count", Op::Update, "families",
       join([](json& w) { w["transforms"].erase(1); }), false},
      {"join and rename", Op::Update, "families", join([](json& w) {
         w["fields"] = {{"name", {{"text", "Mine"}}}};
       }),
       false},
      {"set members outright",
       Op::Update,
       "families",
       {{"fields", {{"members", {{"array", {{{"text", "u1"}}}}}}}}},
       false},
      {"join in another collection", Op::Update, "groups", join([](json&) {}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = [&] {
      switch (c.op) {
        case Op::Query:
          checkRead(c.collection, parseQuery(c.body), QueryKind::OneTime, me);
          break;
        case Op::Listen:
          checkRead(c.collection, parseQuery(c.body), QueryKind::Live, me);
          break;
        case Op::Add:
          checkAdd(c.collection, parseWrite(c.body), me);
          break;
        case Op::Update:
          checkUpdate(c.collection, parseWrite(c.body), me);
          break;
      }
    };
    if (c.allowed) {
      EXPECT_NO_THROW(run());
    } else {
      EXPECT_EQ(codeOf(run), ErrorCode::PermissionDenied);
    }
  }
}

TEST(FamilyRules, AJoinNeedsRoomInTheFamily) {
  auto withMembers = [](size_t n) {
    json members = json::array();
    for (size_t i = 0; i < n; ++i) members.push_back({{"text", "m" + std::to_string(i)}});
    return fieldsOf({{"members", {{"array", members}}}});
  };
  EXPECT_NO_THROW(checkUpdateAgainstStored(withMembers(999), "u1"));
  EXPECT_EQ(codeOf([&] { checkUpdateAgainstStored(withMembers(1000), "u1"); }),
            ErrorCode::PermissionDenied);
}

TEST(FamilyRules, AJoinNeedsThePersonNotYetAMember) {
  EXPECT_NO_THROW(checkUpdateAgainstStored(fieldsOf({{"name", {{"text", "x"}}}}), "u1"));
  EXPECT_NO_THROW(
      checkUpdateAgainstStored(fieldsOf({{"members", {{"array", {{{"text", "u2"}}}}}}}), "u1"));
  EXPECT_EQ(
      codeOf([&] {
        checkUpdateAgainstStored(fieldsOf({{"members", {{"array", {{{"text", "u1"}}}}}}}), "u1");
      }),
      ErrorCode::PermissionDenied);
  EXPECT_EQ(codeOf([&] {
              checkUpdateAgainstStored(fieldsOf({{"members", {{"text", "u1"}}}}), "u1");
            }),
            ErrorCode::PermissionDenied);
}

TEST(FailureBackoff, RefusesAfterTheThresholdWithADoublingWindow) {
  FailureBackoff backoff(3, std::chrono::seconds(1), std::chrono::seconds(4));
  const Clock::time_point t0{};
  using std::chrono::milliseconds;
  auto fail = [&](Clock::time_point t) {
    ASSERT_FALSE(backoff.reserve("k", t));
    backoff.recordFailure("k", t);
  };
  for (int i = 0; i < 3; ++i) fail(t0);
  EXPECT_EQ(backoff.reserve("k", t0), 1);
  EXPECT_FALSE(backoff.reserve("other", t0));
  fail(t0 + milliseconds(1000));
  EXPECT_EQ(backoff.reserve("k", t0 + milliseconds(1500)), 2);  // 2 s window from t0+1 s
  fail(t0 + milliseconds(3000));
  fail(t0 + milliseconds(7000));
  EXPECT_EQ(backoff.reserve("k", t0 + milliseconds(7000)), 4);  // capped
  ASSERT_FALSE(backoff.reserve("k", t0 + milliseconds(11000)));
  backoff.reset("k");
  EXPECT_FALSE(backoff.reserve("k", t0 + milliseconds(11000)));
}

TEST(FailureBackoff, AttemptsStillRunningCountTowardsTheThreshold) {
  FailureBackoff backoff(3, std::chrono::seconds(1), std::chrono::seconds(4));
  const Clock::time_point t0{};
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(backoff.reserve("k", t0)) << i;
  EXPECT_EQ(backoff.reserve("k", t0), 1);
  backoff.release("k");  // ended without counting: its place is free again
  EXPECT_FALSE(backoff.reserve("k", t0));
  for (int i = 0; i < 3; ++i) backoff.recordFailure("k", t0);
  // Past the threshold, one attempt at a time once the window has passed.
  const auto later = t0 + std::chrono::seconds(2);
  EXPECT_FALSE(backoff.reserve("k", later));
  EXPECT_EQ(backoff.reserve("k", later), 1);
  backoff.recordFailure("k", later);
  EXPECT_EQ(backoff.reserve("k", later), 2);
}

// Whether a sign-in attempt is admitted after earlier attempts, each ended as a failure
// unless said otherwise.
TEST(SignInThrottle, SlowsGuessingWithoutLockingTheOwnerOut) {
  enum class End { Failed, Succeeded, StillRunning };
  struct Step {
    std::string account, address;
    End end = End::Failed;
  };
  auto repeat = [](int n, const std::function<Step(int)>& step) {
    std::vector<Step> steps;
    for (int i = 0; i < n; ++i) steps.push_back(step(i));
    return steps;
  };
  auto join = [](std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto n = [](const std::string& s, int i) { return s + std::to_string(i); };
  struct Case {
    const char* what;
    std::vector<Step> before;
    Step probe;
    std::chrono::seconds after;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"four failures of one pair",
       repeat(4,
              [](int) {
                return Step{"acct", "A"};
              }),
       {"acct", "A"},
       {},
       true},
      {"five failures of one pair",
       repeat(5,
              [](int) {
                return Step{"acct", "A"};
              }),
       {"acct", "A"},
       {},
       false},
      {"five failures, after the window",
       repeat(5,
              [](int) {
                return Step{"acct", "A"};
              }),
       {"acct", "A"},
       std::chrono::seconds(1),
       true},
      {"five failures elsewhere hold the owner at home back in nothing",
       repeat(5,
              [](int) {
                return Step{"acct", "A"};
              }),
       {"acct", "B"},
       {},
       true},
      {"five attempts of one pair still running",
       repeat(5,
              [](int) {
                return Step{"acct", "A", End::StillRunning};
              }),
       {"acct", "A"},
       {},
       false},
      {"a success clears the pair's failures",
       join(join(repeat(4,
                        [](int) {
                          return Step{"acct", "A"};
                        }),
                 {Step{"acct", "A", End::Succeeded}}),
            repeat(4,
                   [](int) {
                     return Step{"acct", "A"};
                   })),
       {"acct", "A"},
       {},
       true},
      {"an address failing on 20 accounts",
       repeat(20,
              [&](int i) {
                return Step{n("acct", i), "A"};
              }),
       {"fresh", "A"},
       {},
       false},
      {"... other addresses go on",
       repeat(20,
              [&](int i) {
                return Step{n("acct", i), "A"};
              }),
       {"fresh", "B"},
       {},
       true},
      {"an account failing from 100 addresses in an hour",
       repeat(100,
              [&](int i) {
                return Step{"acct", n("A", i)};
              }),
       {"acct", "fresh"},
       {},
       false},
      {"... one more 36 s later",
       repeat(100,
              [&](int i) {
                return Step{"acct", n("A", i)};
              }),
       {"acct", "fresh"},
       std::chrono::seconds(36),
       true},
      {"... other accounts go on",
       repeat(100,
              [&](int i) {
                return Step{"acct", n("A", i)};
              }),
       {"other", "fresh"},
       {},
       true},
      {"successes from many addresses cost the account nothing",
       repeat(150,
              [&](int i) {
                return Step{"acct", n("A", i), End::Succeeded};
              }),
       {"acct", "fresh"},
       {},
       true},
  };
  const Clock::time_point t0{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignInThrottle throttle;
    std::vector<SignInThrottle::Attempt> running;
    for (const Step& s : c.before) {
      auto begun = throttle.begin(s.account, s.address, t0);
      ASSERT_TRUE(std::holds_alternative<SignInThrottle::Attempt>(begun));
      auto& attempt = std::get<SignInThrottle::Attempt>(begun);
      if (s.end == End::Failed) attempt.failed(t0);
      if (s.end == End::Succeeded) attempt.succeeded();
      if (s.end == End::StillRunning) running.push_back(std::move(attempt));
    }
    auto probe = throttle.begin(c.probe.account, c.probe.address, t0 + c.after);
    EXPECT_EQ(std::holds_alternative<SignInThrottle::Attempt>(probe), c.admitted);
  }
}

TEST(TokenBuckets, AllowABurstThenOneTokenPerInterval) {
  TokenBuckets buckets(3, std::chrono::seconds(10));
  const Clock::time_point t0{};
  using std::chrono::seconds;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(buckets.take("k", t0)) << i;
  EXPECT_EQ(buckets.take("k", t0), 10);
  EXPECT_FALSE(buckets.take("j", t0));
  EXPECT_EQ(buckets.take("k", t0 + seconds(4)), 6);
  EXPECT_FALSE(buckets.take("k", t0 + seconds(10)));
  EXPECT_TRUE(buckets.take("k", t0 + seconds(11)));
  EXPECT_FALSE(buckets.take("k", t0 + seconds(100)));  // refilled, but never above the burst
  EXPECT_FALSE(buckets.take("k", t0 + seconds(100)));
  EXPECT_FALSE(buckets.take("k", t0 + seconds(100)));
  EXPECT_TRUE(buckets.take("k", t0 + seconds(100)));
}

TEST(ConnectionGate, LimitsEachAddressAndKeepsTheLastSlotsForFewConnections) {
  using Admission = ConnectionGate::Admission;
  // 20 connections, 8 per address; the last 2 only for addresses that hold fewer than 4.
  const ConnectionLimits limits{20, 8};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> held;  // admitted before the newcomer
    std::string newcomer;
    Admission expected;
  };
  const std::vector<Case> cases = {
      {"below the address's limit", {{"a", 7}}, "a", Admission::Admitted},
      {"at the address's limit", {{"a", 8}}, "a", Admission::AddressFull},
      {"another address beside a full one", {{"a", 8}}, "b", Admission::Admitted},
      {"into the reserve, holding few", {{"a", 8}, {"b", 8}, {"c", 2}}, "c", Admission::Admitted},
      {"into the reserve, holding many",
       {{"a", 8}, {"b", 6}, {"d", 4}},
       "d",
       Admission::ServiceFull},
      {"a new address into the reserve", {{"a", 8}, {"b", 8}, {"c", 3}}, "e", Admission::Admitted},
      {"all taken", {{"a", 8}, {"b", 8}, {"c", 3}, {"e", 1}}, "f", Admission::ServiceFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectionGate gate(limits);
    for (const auto& [address, n] : c.held)
      for (int i = 0; i < n; ++i) ASSERT_EQ(gate.admit(address), Admission::Admitted);
    EXPECT_EQ(gate.admit(c.newcomer), c.expected);
  }
}

TEST(ConnectionGate, AClosedConnectionFreesItsSlot) {
  ConnectionGate gate({20, 2});
  ASSERT_EQ(gate.admit("a"), ConnectionGate::Admission::Admitted);
  ASSERT_EQ(gate.admit("a"), ConnectionGate::Admission::Admitted);
  EXPECT_EQ(gate.admit("a"), ConnectionGate::Admission::AddressFull);
  gate.release("a");
  EXPECT_EQ(gate.open(), 1u);
  EXPECT_EQ(gate.admit("a"), ConnectionGate::Admission::Admitted);
  gate.release("a");
  gate.release("a");
  gate.release("a");  // not admitted: changes nothing
  EXPECT_EQ(gate.open(), 0u);
}

TEST(ConnectionGate, CountsAnIPv6ClientByItsSlash64) {
  auto key = [](const char* a) { return clientAddressKey(boost::asio::ip::make_address(a)); };
  EXPECT_EQ(key("203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(key("::ffff:203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(key("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
  EXPECT_EQ(key("2001:db8:1:2:bbbb:cccc:dddd:9"), key("2001:db8:1:2::1"));
  EXPECT_NE(key("2001:db8:1:3::1"), key("2001:db8:1:2::1"));
}

TEST(HashingPool, RefusesAtOnceWhenFullAndRunsAgainOnceFree) {
  HashingPool pool(1, 0);
  std::latch started(1), release(1);
  auto busy = std::async(std::launch::async, [&] {
    return pool.run([&] {
      started.count_down();
      release.wait();
      return 1;
    });
  });
  started.wait();
  EXPECT_FALSE(pool.run([] { return 2; }));
  release.count_down();
  EXPECT_EQ(busy.get(), 1);
  EXPECT_EQ(pool.run([] { return 3; }), 3);
  EXPECT_THROW(pool.run([]() -> int { throw std::runtime_error("out of memory"); }),
               std::runtime_error);
  EXPECT_EQ(pool.run([] { return 4; }), 4);  // a failed job gave its slot back
}

TEST(JsonBody, BoundsNestingAndRefusesInvalidText) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(parseJsonBody(nested(64)));
  EXPECT_EQ(codeOf([&] { parseJsonBody(nested(65)); }), ErrorCode::InvalidArgument);
  EXPECT_EQ(codeOf([&] { parseJsonBody(nested(100000)); }), ErrorCode::InvalidArgument);
  EXPECT_NO_THROW(parseJsonBody("{\"a\":\"" + std::string(200, '[') + "\\\"\"}"));
  EXPECT_EQ(codeOf([&] { parseJsonBody("{\"a\":\"\xC3\x28\"}"); }), ErrorCode::InvalidArgument);
  EXPECT_EQ(codeOf([&] { parseJsonBody("{\"a\":\"\xED\xA0\x80\"}"); }), ErrorCode::InvalidArgument);
  EXPECT_EQ(codeOf([&] { parseJsonBody("{\"a\":1"); }), ErrorCode::InvalidArgument);
  EXPECT_EQ(codeOf([&] { parseJsonBody("{\"a\":1e999}"); }), ErrorCode::InvalidArgument);
  EXPECT_EQ(codeOf([&] { parseJsonBody("[-1e999]"); }), ErrorCode::InvalidArgument);
  EXPECT_EQ(codeOf([&] { parseJsonBody(""); }), ErrorCode::InvalidArgument);
}

TEST(Names, ProjectIdsAndApiKeysHaveOneForm) {
  EXPECT_TRUE(isValidProjectId("tovela-app-1"));
  EXPECT_FALSE(isValidProjectId("Tovela"));
  EXPECT_FALSE(isValidProjectId("1abc"));
  EXPECT_FALSE(isValidProjectId(std::string(64, 'a')));
  EXPECT_TRUE(isValidApiKey(generateApiKey()));
  EXPECT_TRUE(isValidApiKey(std::string(39, '-')));
  EXPECT_FALSE(isValidApiKey(std::string(38, 'a')));
  EXPECT_FALSE(isValidApiKey(std::string(38, 'a') + "!"));
  EXPECT_TRUE(isInviteCode("TVL-ABC234"));
  EXPECT_FALSE(isInviteCode("TVL-ABC23"));
  EXPECT_FALSE(isInviteCode("TVL-ABC2I4"));
  EXPECT_FALSE(isInviteCode("tvl-ABC234"));
}

}  // namespace
}  // namespace tovela::backend
