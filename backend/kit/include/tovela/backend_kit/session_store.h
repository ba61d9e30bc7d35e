// Where the signed-in session of each project is kept between runs.
//
// A store keeps one opaque secret text per project id. Windows: a file per project
// in the user's local application data, encrypted for the user with DPAPI. Other
// systems: a file per project that only its owner may read (mode 0600) under
// $XDG_STATE_HOME/tovela (or ~/.local/state/tovela). Project ids are encoded into
// safe file names. Calls are blocking and may come from any thread; a store does
// no locking of its own across processes.
#ifndef TOVELA_BACKEND_KIT_SESSION_STORE_H_
#define TOVELA_BACKEND_KIT_SESSION_STORE_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tovela::backend_kit {

class SessionStore {
 public:
  virtual ~SessionStore() = default;
  // The stored text, or nullopt when there is none or it cannot be read back.
  virtual std::optional<std::string> load(const std::string& projectId) = 0;
  // Throws std::runtime_error when the text cannot be stored.
  virtual void save(const std::string& projectId, const std::string& secret) = 0;
  virtual void clear(const std::string& projectId) = 0;
};

// The platform's store in its usual folder, or in `folder` when it is given (tests).
std::unique_ptr<SessionStore> makePlatformSessionStore(
    std::optional<std::filesystem::path> folder = std::nullopt);

// A store that keeps nothing beyond the process (for tests and for callers that
// do not want persistence).
std::unique_ptr<SessionStore> makeMemorySessionStore();

// The file name used for a project id: letters, digits, '-' and '_' stay; every
// other byte becomes "%XX".
std::string sessionFileName(const std::string& projectId);

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_SESSION_STORE_H_
