/*
 * Turns one parsed HTTP request into one response for the account and document endpoints. handle()
 * wraps route(), which strips the query string, splits the path and, for each matched endpoint,
 * checks the method and then the project's API key before calling the handler. Each handler reads
 * the session, parses and checks the JSON body, and consults the throttles before reading or
 * writing through the store. Errors anywhere surface as ApiError and become a status and a JSON
 * error body in one place. Project key hashes that once matched are kept in a map under a mutex,
 * and all requests share the throttle members.
 */
#include "service.h"

#include <algorithm>

#include "access_rules.h"
#include "email.h"
#include "log.h"

namespace tovela::backend {

using nlohmann::json;

namespace {

// Bounds how many open brackets parseJsonBody allows before it hands the text to the recursive
// parser.
constexpr int kMaxJsonDepth = 64;
// Measured in bytes on a stored document's JSON text, after the write has been applied.
constexpr size_t kMaxDocumentBytes = 1024 * 1024;
constexpr std::string_view kFamilies = "families";

// Admits ASCII letters, digits, underscore and hyphen only, so no byte of a multibyte UTF-8
// character passes.
bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// For example, "families" passes, while "" or a 101-character name fails; a path segment that
// fails makes route() answer not found.
bool isValidCollection(const std::string& name) {
  return !name.empty() && name.size() <= 100 && std::all_of(name.begin(), name.end(), isNameChar);
}

// Needs exactly 20 ASCII letters or digits, the form that addDocument's randomAlphanumeric(20) ids
// take. Underscore and hyphen are refused here even though isNameChar admits them.
bool isValidDocumentId(const std::string& id) {
  return id.size() == 20 && std::all_of(id.begin(), id.end(), [](char c) {
           return isNameChar(c) && c != '_' && c != '-';
         });
}

// A leading slash is skipped, then every slash starts a new part, and empty parts are kept.
// "/v1/accounts/me" gives v1, accounts, me; "/v1/accounts/" gives a fourth, empty part; "" gives
// one empty part. The loop runs while start <= size so that a trailing slash still yields its last
// empty part.
std::vector<std::string> splitPath(std::string_view target) {
  std::vector<std::string> parts;
  size_t start = 0;
  if (!target.empty() && target[0] == '/') start = 1;
  while (start <= target.size()) {
    size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    parts.emplace_back(target.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "héllo" is 6 bytes but 5
// code points. Invalid UTF-8 is counted byte by byte, without an error.
size_t codePoints(const std::string& s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Any key outside the listed ones refuses the whole body, and the error names the first such key
// in the object's iteration order.
void rejectUnknownKeys(const json& body, std::initializer_list<std::string_view> known) {
  for (const auto& [key, value] : body.items())
    if (std::find(known.begin(), known.end(), key) == known.end())
      invalidArgument("unknown key \"" + key + "\" in the body");
}

// A missing key and a key that holds a non-string give the same invalid-argument error.
std::string requireText(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string())
    invalidArgument(std::string("the body needs \"") + key + "\" as a string");
  return it->get<std::string>();
}

// A 200 with no retry hint and no live stream.
Response ok(std::string body) {
  return Response{200, std::move(body), std::nullopt, std::nullopt};
}

// Concatenates each document's already-serialized JSON instead of encoding it again. Two documents
// give {"documents":[A,B]}, and an empty list gives {"documents":[]}.
std::string documentsBody(const std::vector<DocPtr>& docs) {
  std::string s = "{\"documents\":[";
  for (size_t i = 0; i < docs.size(); ++i) {
    if (i) s += ',';
    s += docs[i]->json;
  }
  s += "]}";
  return s;
}

// The store's scope key is the project and the collection joined by a slash. Both have been
// checked to hold no slash by the time a handler calls this.
std::string scopeOf(const std::string& project, const std::string& collection) {
  return project + "/" + collection;
}

}  // namespace

// The message is dumped with the replace error handler, so invalid UTF-8 in it, such as an echoed
// key, becomes U+FFFD instead of throwing while an error is being reported.
std::string errorBody(ErrorCode code, const std::string& message) {
  return json{{"error", {{"code", std::string(errorCodeName(code))}, {"message", message}}}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
}

// Accepts one to 63 characters of lowercase letters, digits and hyphens, and the first must be a
// letter.
bool isValidProjectId(const std::string& id) {
  if (id.empty() || id.size() > 63 || id[0] < 'a' || id[0] > 'z') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Needs 39 name characters. generateApiKey's 4-character prefix plus 35 random characters makes
// exactly 39, and the prefix's underscore passes isNameChar.
bool isValidApiKey(const std::string& key) {
  return key.size() == 39 && std::all_of(key.begin(), key.end(), isNameChar);
}

std::string generateApiKey() {
  return "tvk_" + randomAlphanumeric(35);
}

// First scans the raw text, tracking whether it is inside a string and whether the last character
// was a backslash, so brackets inside strings are not counted: {"a":"[["} reaches depth 1. The
// library parser runs only after that scan.
json parseJsonBody(const std::string& body) {
  // The parser recurses per level, so the depth is bounded before it runs.
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : body) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // The 65th nested opening bracket refuses the body before parsing starts.
      if (++depth > kMaxJsonDepth) invalidArgument("the body nests deeper than 64 levels");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  try {
    return json::parse(body);
  } catch (const json::out_of_range&) {
    invalidArgument("the body holds a number out of range");
  } catch (const json::exception&) {
    invalidArgument("the body is not valid JSON (or not valid UTF-8)");
  }
}

// Each throttle takes its limits from the options. familyAdds_ gets back one token per hour
// divided by its count: 20 an hour gives one back every 180000 ms, that is every 3 minutes.
Service::Service(Store& store, LiveHub& hub, HashingPool& hashing, ServiceOptions options,
                 std::function<Clock::time_point()> clock, SessionClock sessionClock)
    : store_(store),
      hub_(hub),
      options_(options),
      clock_(std::move(clock)),
      sessionClock_(std::move(sessionClock)),
      hashing_(hashing),
      signIns_(options.signIn),
      personLookups_(options.lookupBurstPerPerson, options.lookupIntervalPerPerson),
      familyAdds_(
          options.familiesPerPersonPerHour,
          std::chrono::milliseconds(std::chrono::hours(1)) / options.familiesPerPersonPerHour),
      addressLookups_(options.lookupBurstPerAddress, options.lookupIntervalPerAddress),
      addressSignUps_(options.signUpBurstPerAddress, options.signUpIntervalPerAddress) {
  // A hash of a random token at the configured cost, so that signIn's check for an unknown e-mail
  // costs as much as the check for a real account.
  dummyHash_ = hashPassword(randomToken(), options_.hashCost);
}

// An ApiError becomes its mapped status, error body and optional Retry-After seconds. Any other
// exception is logged and answered with a generic 500, so its text stays out of the response.
Response Service::handle(const Request& request) {
  try {
    return route(request);
  } catch (const ApiError& e) {
    Response r;
    r.status = httpStatusOf(e.code());
    r.body = errorBody(e.code(), e.what());
    r.retryAfterSeconds = e.retryAfterSeconds();
    return r;
  } catch (const std::exception& e) {
    logMessage(std::string("internal error: ") + e.what());
    return Response{500, errorBody(ErrorCode::Internal, "internal error"), std::nullopt,
                    std::nullopt};
  }
}

Response Service::route(const Request& request) {
  std::string_view target = request.target;
  // The query string plays no part in routing.
  if (auto q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
  const auto parts = splitPath(target);
  // Checks the HTTP method and then the project and API key. It runs only after a path has
  // matched, so an unknown path is answered not found before any key check.
  auto method = [&](const char* expected) {
    if (request.method != expected)
      throw ApiError(ErrorCode::MethodNotAllowed,
                     "this path takes " + std::string(expected) + ", not " + request.method);
    checkProject(request);
  };
  // Account endpoints have exactly three parts, such as /v1/accounts/sign-in.
  if (parts.size() == 3 && parts[0] == "v1" && parts[1] == "accounts") {
    if (parts[2] == "sign-up") {
      method("POST");
      return signUp(request);
    }
    if (parts[2] == "sign-in") {
      method("POST");
      return signIn(request);
    }
    if (parts[2] == "sign-out") {
      method("POST");
      return signOut(request);
    }
    if (parts[2] == "me") {
      method("GET");
      return currentAccount(request);
    }
  }
  // Collection endpoints need a valid collection name as the third part; an invalid name falls
  // through to not found.
  if (parts.size() >= 4 && parts[0] == "v1" && parts[1] == "collections" &&
      isValidCollection(parts[2])) {
    const std::string& collection = parts[2];
    if (parts.size() == 4 && parts[3] == "documents") {
      method("POST");
      return addDocument(request, collection);
    }
    if (parts.size() == 5 && parts[3] == "documents") {
      // A malformed id is refused as not found before the method and key checks run.
      if (!isValidDocumentId(parts[4]))
        throw ApiError(ErrorCode::NotFound, "no such document id form");
      {
        method("PATCH");
        return updateDocument(request, collection, parts[4]);
      }
    }
    if (parts.size() == 4 && parts[3] == "query") {
      method("POST");
      return runQuery(request, collection);
    }
    if (parts.size() == 4 && parts[3] == "listen") {
      method("POST");
      return listen(request, collection);
    }
  }
  throw ApiError(ErrorCode::NotFound, "no such endpoint");
}

// A cached hash is trusted only when it matches. A miss or a mismatch goes on to the store, so a
// key changed in the store is seen without clearing the cache. Both comparisons are constant-time,
// and the mutex is not held during the store read.
void Service::checkProject(const Request& request) {
  auto refuse = [] {
    throw ApiError(ErrorCode::InvalidApiKey, "missing or wrong project id or API key");
  };
  if (!isValidProjectId(request.project) || !isValidApiKey(request.apiKey)) refuse();
  const std::string given = secretHash(request.apiKey);
  {
    std::lock_guard lock(projectsMutex_);
    auto it = projectKeys_.find(request.project);
    if (it != projectKeys_.end() && constantTimeEqual(it->second, given)) return;
  }
  auto stored = store_.projectKeyHash(request.project);
  if (!stored || !constantTimeEqual(*stored, given)) refuse();
  std::lock_guard lock(projectsMutex_);
  // The hash is cached only after the store's hash has matched, so the map holds only hashes that
  // passed.
  projectKeys_[request.project] = *stored;
}

Service::Caller Service::requireSession(const Request& request) {
  return sessionOf(request, sessionHashOf(request));
}

// Expects exactly "Bearer " plus 43 characters, 50 in all; any other length or scheme is
// unauthenticated. From here on only the token's hash is used.
std::string Service::sessionHashOf(const Request& request) {
  constexpr std::string_view kBearer = "Bearer ";
  const std::string& auth = request.authorization;
  if (auth.size() != kBearer.size() + 43 || auth.compare(0, kBearer.size(), kBearer) != 0)
    throw ApiError(ErrorCode::Unauthenticated, "a signed-in session is needed");
  return secretHash(std::string_view(auth).substr(kBearer.size()));
}

// An expiry equal to the session clock's current second already counts as expired.
Service::Caller Service::sessionOf(const Request& request, const std::string& sessionHash) {
  auto session = store_.findSession(request.project, sessionHash);
  if (!session) throw ApiError(ErrorCode::Unauthenticated, "the session is not valid");
  if (session->expiresAtSeconds <= sessionClock_())
    throw ApiError(ErrorCode::Unauthenticated, "the session has expired");
  return Caller{session->uid, session->email, sessionHash, session->expiresAtSeconds};
}

namespace {
[[noreturn]] void hashingBusy() {
  throw ApiError(ErrorCode::Unavailable, "too many passwords are being checked; try again shortly",
                 1);
}
}  // namespace

// run() yields an empty optional when the pool has no room, and that becomes unavailable with a
// retry hint of 1 second.
std::string Service::hashOnPool(const std::string& password) {
  auto hash = hashing_.run([&] { return hashPassword(password, options_.hashCost); });
  if (!hash) hashingBusy();
  return std::move(*hash);
}

bool Service::verifyOnPool(const std::string& password, const std::string& encodedHash) {
  auto good = hashing_.run([&] { return verifyPassword(password, encodedHash); });
  if (!good) hashingBusy();
  return *good;
}

// expiresAt is in whole seconds and is formatted as timestamp text with zero nanoseconds.
Response Service::sessionResponse(const std::string& uid, const std::string& email,
                                  const std::string& token, int64_t expiresAt) {
  json body = {{"user", {{"uid", uid}, {"email", email}}},
               {"token", token},
               {"expiresAt", codec::formatTimestampText(Timestamp{expiresAt, 0})}};
  return ok(body.dump());
}

// The body is parsed and checked first, then the address's sign-up bucket is charged, then the
// e-mail is looked up, and only then is the password hashed. A malformed body therefore costs no
// token, and a taken e-mail costs no hashing.
Response Service::signUp(const Request& request) {
  const json body = parseJsonBody(request.body);
  if (!body.is_object()) invalidArgument("the body must be a JSON object");
  rejectUnknownKeys(body, {"email", "password"});
  const std::string email = foldEmailCase(requireText(body, "email"));
  const std::string password = requireText(body, "password");
  if (!isValidEmail(email))
    throw ApiError(ErrorCode::InvalidEmail, "the e-mail address is not valid");
  if (codePoints(password) < 6)
    throw ApiError(ErrorCode::WeakPassword, "the password needs at least 6 characters");
  // The minimum counts code points and the maximum counts bytes, so six two-byte characters pass
  // both.
  if (password.size() > 1024) invalidArgument("the password is longer than 1024 bytes");
  if (auto wait = addressSignUps_.take(request.clientAddress, clock_()))
    throw ApiError(ErrorCode::TooManyRequests,
                   "too many sign-ups from this address; try again later", *wait);
  // A taken e-mail is refused before any hashing: the answer tells no more than it
  // always did, and a loop of such sign-ups costs a read each.
  if (store_.findAccountByEmail(request.project, email))
    throw ApiError(ErrorCode::EmailAlreadyInUse, "an account with this e-mail address exists");
  std::string passwordHash;
  try {
    passwordHash = hashOnPool(password);
  } catch (const ApiError&) {
    addressSignUps_.giveBack(request.clientAddress);  // refused before it did anything
    throw;
  }
  // A 28-character uid and a fresh random token are made. Only the token's hash is stored; the
  // token itself goes back to the client once.
  const std::string uid = randomAlphanumeric(28);
  const std::string token = randomToken();
  const int64_t expiresAt = sessionClock_() + options_.sessionLifetime.count();
  store_.write([&](WriteTxn& txn) {
    // A false return from insertAccount covers a sign-up for the same e-mail that commits between
    // the read above and this write.
    if (!txn.insertAccount(request.project, uid, email, passwordHash))
      throw ApiError(ErrorCode::EmailAlreadyInUse, "an account with this e-mail address exists");
    txn.insertSession(secretHash(token), request.project, uid, expiresAt);
  });
  return sessionResponse(uid, email, token, expiresAt);
}

Response Service::signIn(const Request& request) {
  const json body = parseJsonBody(request.body);
  if (!body.is_object()) invalidArgument("the body must be a JSON object");
  rejectUnknownKeys(body, {"email", "password"});
  const std::string email = foldEmailCase(requireText(body, "email"));
  const std::string password = requireText(body, "password");
  // The throttle key joins the project and the folded e-mail, so the limits apply per account
  // within a project.
  auto admitted = signIns_.begin(request.project + "/" + email, request.clientAddress, clock_());
  if (const int* wait = std::get_if<int>(&admitted))
    throw ApiError(ErrorCode::TooManyRequests, "too many failed sign-ins; try again later", *wait);
  // The admitted attempt is held here. If anything below throws before succeeded() or failed() is
  // called, its destructor releases the attempt uncounted.
  SignInThrottle::Attempt& attempt = std::get<SignInThrottle::Attempt>(admitted);

  auto account = store_.findAccountByEmail(request.project, email);
  // A busy pool throws here, and the attempt is released without counting.
  const bool good = verifyOnPool(password, account ? account->passwordHash : dummyHash_) && account;
  if (!good) {
    // Counts toward the pair and address back-offs; the account's token stays spent.
    attempt.failed(clock_());
    throw ApiError(ErrorCode::InvalidCredential, "the e-mail address or the password is wrong");
  }
  attempt.succeeded();
  const std::string token = randomToken();
  const int64_t now = sessionClock_();
  const int64_t expiresAt = now + options_.sessionLifetime.count();
  store_.write([&](WriteTxn& txn) {
    // The account's expired sessions are removed each time a new session is added in the same
    // write.
    txn.deleteExpiredSessions(request.project, account->uid, now);
    txn.insertSession(secretHash(token), request.project, account->uid, expiresAt);
  });
  return sessionResponse(account->uid, account->email, token, expiresAt);
}

Response Service::signOut(const Request& request) {
  const Caller caller = requireSession(request);
  store_.write([&](WriteTxn& txn) { txn.deleteSession(caller.sessionHash); });
  // The session row is deleted first, and then the live streams that run under that hash are
  // ended.
  hub_.endSession(caller.sessionHash);
  return ok("{}");
}

Response Service::currentAccount(const Request& request) {
  const Caller caller = requireSession(request);
  return ok(json{{"user", {{"uid", caller.uid}, {"email", caller.email}}}}.dump());
}

Response Service::addDocument(const Request& request, const std::string& collection) {
  const Caller caller = requireSession(request);
  const WriteOp op = parseWrite(parseJsonBody(request.body));
  checkAdd(collection, op, caller.uid);  // only families may be added
  const std::string person = request.project + "/" + caller.uid;
  // The per-person bucket is charged before the write, and any ApiError below gives the token
  // back.
  if (auto wait = familyAdds_.take(person, clock_()))
    throw ApiError(ErrorCode::ResourceExhausted, "too many new families for now; try again later",
                   wait);
  const std::string scope = scopeOf(request.project, collection);
  DocPtr stored;
  try {
    store_.write([&](WriteTxn& txn) {
      // The invite code is compared in its canonical form, so two spellings of one code collide.
      const std::string key = canonicalKey(*codec::find(op.fields, "inviteCode"));
      if (txn.anyDocumentWith(scope, "inviteCode", key))
        throw ApiError(ErrorCode::AlreadyExists, "a family with this invite code exists");
      Document doc;
      doc.id = randomAlphanumeric(20);
      // Both times come from the transaction's clock, so a new document's creation and update
      // times are equal.
      doc.createTime = doc.updateTime = txn.now();
      applyWrite(op, txn.now(), doc.fields);
      stored = txn.putDocument(scope, std::move(doc), nullptr);
      // The 1 MiB limit is measured on the serialized document that the write produced.
      if (stored->json.size() > kMaxDocumentBytes)
        invalidArgument("the document would be larger than 1 MiB");
    });
  } catch (const ApiError& e) {
    // A refused add returns its family token, whatever the reason.
    familyAdds_.giveBack(person);
    // Telling that a code is taken is what a look-up does, so it counts as one.
    if (e.code() == ErrorCode::AlreadyExists) throttleLookup(request, caller);
    throw;
  }
  return ok("{\"document\":" + stored->json + "}");
}

Response Service::updateDocument(const Request& request, const std::string& collection,
                                 const std::string& id) {
  const Caller caller = requireSession(request);
  const WriteOp op = parseWrite(parseJsonBody(request.body));
  checkUpdate(collection, op, caller.uid);
  const std::string scope = scopeOf(request.project, collection);
  DocPtr stored;
  store_.write([&](WriteTxn& txn) {
    DocPtr before = txn.loadDocument(scope, id);
    if (!before) throw ApiError(ErrorCode::NotFound, "no document with this id");
    // For families, the stored document is also checked against the caller, not only the incoming
    // write.
    if (collection == kFamilies) checkUpdateAgainstStored(before->doc.fields, caller.uid);
    // Starts from the stored version, so the id and createTime are kept and only the fields the
    // write touches change.
    Document doc = before->doc;
    doc.updateTime = txn.now();
    applyWrite(op, txn.now(), doc.fields);
    // The loaded version is passed along with the new one.
    stored = txn.putDocument(scope, std::move(doc), before);
    if (stored->json.size() > kMaxDocumentBytes)
      invalidArgument("the document would be larger than 1 MiB");
  });
  return ok("{\"document\":" + stored->json + "}");
}

Response Service::runQuery(const Request& request, const std::string& collection) {
  const Caller caller = requireSession(request);
  const Query query = parseQuery(parseJsonBody(request.body));
  // Only an invite-code look-up is throttled, and it is charged before the code's form is checked,
  // so malformed codes still use up the allowance.
  if (checkRead(collection, query, QueryKind::OneTime, caller.uid) ==
      AllowedRead::InviteCodeLookup) {
    throttleLookup(request, caller);
    // Every stored family carries a well-formed code, so nothing else can match.
    if (!isInviteCode(query.filters.front().value.asString())) return ok("{\"documents\":[]}");
  }
  return ok(documentsBody(store_.runQuery(scopeOf(request.project, collection), query)));
}

// The person bucket is charged first. If the address bucket then refuses, the person's token stays
// spent.
void Service::throttleLookup(const Request& request, const Caller& caller) {
  const auto now = clock_();
  if (auto w = personLookups_.take(request.project + "/" + caller.uid, now))
    throw ApiError(ErrorCode::ResourceExhausted, "too many invite-code look-ups; slow down", w);
  if (auto w = addressLookups_.take(request.clientAddress, now))
    throw ApiError(ErrorCode::ResourceExhausted, "too many invite-code look-ups; slow down", w);
}

Response Service::listen(const Request& request, const std::string& collection) {
  // The slot comes before the session check, so that a sign-out after the check ends
  // the stream however the two race.
  const std::string sessionHash = sessionHashOf(request);
  auto slot = hub_.reserveSlot(sessionHash, request.clientAddress);
  const Caller caller = sessionOf(request, sessionHash);
  Query query = parseQuery(parseJsonBody(request.body));
  checkRead(collection, query, QueryKind::Live, caller.uid);
  // The status stays 200 and the body stays empty; the caller's session expiry is passed along
  // with the scope, the query and the slot.
  Response r;
  r.listen = ListenSpec{scopeOf(request.project, collection), std::move(query), std::move(slot),
                        caller.sessionExpiresAt};
  return r;
}

}  // namespace tovela::backend
