/*
 * Supplies the process-wide AppBackend. A private PackagesBackend forwards each call straight to
 * the packages' authentication, document-database and HTTP functions. A function-local pointer
 * holds any backend a test installs. instance() returns the installed backend when that pointer is
 * set, and otherwise a lazily built static PackagesBackend. setInstance swaps the pointer and
 * hands back the previous value, so a test can put it back afterwards; nothing here deletes an
 * installed backend.
 */
#include "app_backend.h"

#include <utility>

namespace tovela::app {
namespace {

// The backend of the packages: the default backend app's clients and the HTTP client.
class PackagesBackend final : public AppBackend {
 public:
  async::Task<> initialize(packages::BackendOptions options) override {
    co_await packages::initializeBackend(std::move(options));
  }
  std::optional<packages::AuthUser> currentUser() override {
    return packages::Authentication::currentUser();
  }
  async::Stream<std::optional<packages::AuthUser>> authStateChanges() override {
    return packages::Authentication::authStateChanges();
  }
  async::Task<> signIn(std::string email, std::string password) override {
    co_await packages::Authentication::signInWithEmailAndPassword(std::move(email),
                                                                  std::move(password));
  }
  async::Task<> createAccount(std::string email, std::string password) override {
    co_await packages::Authentication::createUserWithEmailAndPassword(std::move(email),
                                                                      std::move(password));
  }
  async::Task<> signOut() override { co_await packages::Authentication::signOut(); }

  async::Task<packages::QuerySnapshot> get(packages::Query query) override {
    co_return co_await query.get();
  }
  async::Stream<packages::QuerySnapshot> snapshots(packages::Query query) override {
    return query.snapshots();
  }
  async::Task<packages::DocumentReference> add(std::string collection,
                                               std::vector<packages::FieldWrite> writes) override {
    // Named first: a temporary inside a co_await expression is not safe with every compiler.
    const packages::CollectionReference target =
        packages::DocumentDatabase::collection(std::move(collection));
    co_return co_await target.add(std::move(writes));
  }
  async::Task<> update(packages::DocumentReference document,
                       std::vector<packages::FieldWrite> writes) override {
    co_await document.update(std::move(writes));
  }

  async::Task<packages::HttpGetResponse> httpGet(std::string url, size_t maxBodyBytes) override {
    co_return co_await packages::httpGet(std::move(url), maxBodyBytes);
  }
};

// A function-local static, so the pointer is initialised on first use whatever the order of static
// initialisation across files; returning a reference lets setInstance overwrite it through
// std::exchange.
AppBackend*& active() {
  static AppBackend* backend = nullptr;
  return backend;
}

}  // namespace

AppBackend& AppBackend::instance() {
  if (active()) return *active();
  // Built only the first time no backend is installed; it then lives to process exit and is
  // returned again whenever setInstance(nullptr) clears the pointer.
  static PackagesBackend packagesBackend;
  return packagesBackend;
}

AppBackend* AppBackend::setInstance(AppBackend* backend) {
  return std::exchange(active(), backend);
}

}  // namespace tovela::app
