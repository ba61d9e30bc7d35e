/*
 * Provides an in-process session store and the file name that the platform stores use for a
 * project's session. The memory store keeps project ids and secrets in a map guarded by one mutex,
 * so it forgets everything when destroyed.
 */
#include <cstdio>
#include <map>
#include <mutex>

#include "tovela/backend_kit/session_store.h"

namespace tovela::backend_kit {

namespace {

class MemorySessionStore : public SessionStore {
 public:
  std::optional<std::string> load(const std::string& projectId) override {
    std::lock_guard lock(mutex_);
    const auto found = secrets_.find(projectId);
    if (found == secrets_.end()) return std::nullopt;
    return found->second;
  }
  void save(const std::string& projectId, const std::string& secret) override {
    std::lock_guard lock(mutex_);
    secrets_[projectId] = secret;
  }
  void clear(const std::string& projectId) override {
    std::lock_guard lock(mutex_);
    secrets_.erase(projectId);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
};

}  // namespace

std::unique_ptr<SessionStore> makeMemorySessionStore() {
  return std::make_unique<MemorySessionStore>();
}

// Keeps letters, digits, '-' and '_' and writes every other byte as %XX, so "a/b" gives
// "a%2Fb.session" and ".." gives "%2E%2E.session". The four-byte buffer holds exactly "%XX" and
// its terminator.
std::string sessionFileName(const std::string& projectId) {
  std::string name;
  for (unsigned char c : projectId) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      name += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      name += escaped;
    }
  }
  return name + ".session";
}

}  // namespace tovela::backend_kit
