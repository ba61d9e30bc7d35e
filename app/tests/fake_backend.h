// Test doubles for the app's backend, installed version and link launcher.
//
// FakeBackend keeps accounts and family records in memory and answers queries by
// the filters, ordering and limit that the query carries. Every call completes on
// the loop (never inside the call); a call kind can be held, so that it waits
// until the test releases or fails it, or made to fail once. Live queries and
// sign-in state streams deliver their current state when listened to and again
// after every change. UI thread only.
#pragma once

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_backend.h"
#include "tovela/async/future.h"
#include "tovela/async/stream.h"
#include "tovela/packages/installed_version.h"
#include "tovela/packages/link_launcher.h"

namespace tovela::app::testing {

enum class Call { Initialize, SignIn, CreateAccount, SignOut, Get, Add, Update, HttpGet };

struct FakeRecord {
  std::string id;
  packages::FieldMap fields;
};

class FakeBackend final : public AppBackend {
 public:
  FakeBackend();
  ~FakeBackend() override;

  // ---- Set-up and what the test reads back
  void addAccount(const std::string& email, const std::string& password, const std::string& uid,
                  std::optional<std::string> shownEmail = std::nullopt);
  // Changes the signed-in user as the service would, with a sign-in state event.
  void setSignedIn(std::optional<packages::AuthUser> user);
  std::string addRecord(packages::FieldMap fields);  // returns the new id
  const std::vector<FakeRecord>& records() const { return records_; }
  const FakeRecord* record(const std::string& id) const;

  // The next call of that kind waits until release() or fail().
  void hold(Call call);
  void release(Call call);
  void fail(Call call, std::exception_ptr error);
  // The next call of that kind fails with `error` at once.
  void failNext(Call call, std::exception_ptr error);
  bool waiting(Call call) const;
  int calls(Call call) const;
  // Live queries deliver this error instead of snapshots from now on.
  void failLiveQueries(std::exception_ptr error) { liveQueryError_ = std::move(error); }

  // Sign-in state streams made from now on deliver this error as their first event.
  std::exception_ptr authStreamError;
  std::optional<packages::HttpGetResponse> versionResponse;  // nullopt: the request fails
  std::vector<std::string> requestedUrls;
  std::vector<std::pair<std::string, std::string>> signInCredentials;  // email, password
  std::vector<std::pair<std::string, std::string>> createdCredentials;
  std::vector<std::string> queriedInviteCodes;
  int authStreamsMade = 0;
  int liveQueriesMade = 0;

  // ---- AppBackend
  async::Task<> initialize(packages::BackendOptions options) override;
  std::optional<packages::AuthUser> currentUser() override { return user_; }
  async::Stream<std::optional<packages::AuthUser>> authStateChanges() override;
  async::Task<> signIn(std::string email, std::string password) override;
  async::Task<> createAccount(std::string email, std::string password) override;
  async::Task<> signOut() override;
  async::Task<packages::QuerySnapshot> get(packages::Query query) override;
  async::Stream<packages::QuerySnapshot> snapshots(packages::Query query) override;
  async::Task<packages::DocumentReference> add(std::string collection,
                                               std::vector<packages::FieldWrite> writes) override;
  async::Task<> update(packages::DocumentReference document,
                       std::vector<packages::FieldWrite> writes) override;
  async::Task<packages::HttpGetResponse> httpGet(std::string url, size_t maxBodyBytes) override;

 private:
  struct Account {
    std::string password;
    packages::AuthUser user;
  };
  struct LiveQuery {
    codec::Value query;
    std::unique_ptr<async::StreamController<packages::QuerySnapshot>> controller;
    bool listening = false;
  };
  struct AuthListener {
    std::unique_ptr<async::StreamController<std::optional<packages::AuthUser>>> controller;
    bool listening = false;
  };

  // Waits as the test asked for the next call of `call`; throws a failure it was given.
  async::Task<> gate(Call call);
  packages::QuerySnapshot evaluate(const codec::Value& query) const;
  void publishRecords();
  void publishUser();
  void apply(packages::FieldMap& fields, const std::vector<packages::FieldWrite>& writes);

  std::map<std::string, Account> accounts_;
  std::optional<packages::AuthUser> user_;
  std::vector<FakeRecord> records_;
  int64_t clock_ = 1'000'000;
  int nextId_ = 1;
  std::map<Call, int> calls_;
  std::map<Call, int> holdRequests_;
  std::map<Call, std::deque<std::unique_ptr<async::Promise<void>>>> held_;
  std::map<Call, std::exception_ptr> nextFailure_;
  std::exception_ptr liveQueryError_;
  std::vector<std::shared_ptr<LiveQuery>> liveQueries_;
  std::vector<std::shared_ptr<AuthListener>> authListeners_;
  AppBackend* previous_ = nullptr;
};

// An installed-version reader that gives a fixed text, or fails.
class FakeVersionReader final : public packages::InstalledVersionReader {
 public:
  explicit FakeVersionReader(std::optional<std::string> version) : version_(std::move(version)) {}
  async::Task<std::string> readInstalledVersion() override;

 private:
  std::optional<std::string> version_;
};

// A link launcher that records what it was asked.
class FakeLinkLauncher final : public packages::LinkLauncher {
 public:
  struct Log {
    std::vector<std::string> checked;
    std::vector<std::string> opened;
    bool canOpen = true;
  };
  explicit FakeLinkLauncher(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  async::Task<bool> canLaunch(std::string url) override;
  async::Task<bool> launchExternal(std::string url) override;

 private:
  std::shared_ptr<Log> log_;
};

std::exception_ptr backendError(const std::string& tag, const std::string& code,
                                const std::string& message);

}  // namespace tovela::app::testing
