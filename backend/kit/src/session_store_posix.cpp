// Sessions in files that only their owner can read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tovela/backend_kit/session_store.h"

namespace tovela::backend_kit {

namespace {

// Uses $XDG_STATE_HOME/tovela when that variable holds an absolute path, else
// $HOME/.local/state/tovela. A missing or relative HOME throws, so any call that needs the default
// folder can throw.
std::filesystem::path defaultFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    return std::filesystem::path(state) / "tovela";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') throw std::runtime_error("no home folder for sessions");
  return std::filesystem::path(home) / ".local" / "state" / "tovela";
}

class FileSessionStore : public SessionStore {
 public:
  explicit FileSessionStore(std::optional<std::filesystem::path> folder)
      : folder_(std::move(folder)) {}

  // O_NOFOLLOW refuses a symlink at the session path. Any failure to open, stat or read gives no
  // session rather than an error.
  std::optional<std::string> load(const std::string& projectId) override {
    const int fd = ::open(pathFor(projectId).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // A file that others could read or write is not trusted.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0) {
      ::close(fd);
      return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    // n is 0 after a clean end of file and negative only when a read failed, in which case the
    // partly read text is dropped.
    if (n < 0) return std::nullopt;
    return text;
  }

  // Writes the secret to a sibling .tmp file with mode 0600, flushes it and renames it over the
  // target, so the target path never holds a half-written secret.
  void save(const std::string& projectId, const std::string& secret) override {
    const std::filesystem::path folder = this->folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw std::runtime_error("cannot create the session folder: " + error.message());
    ::chmod(folder.c_str(), 0700);
    const std::filesystem::path target = pathFor(projectId);
    const std::filesystem::path temporary = target.string() + ".tmp";
    ::unlink(temporary.c_str());
    // The leftover .tmp was unlinked just before, because an earlier interrupted save would
    // otherwise make this O_EXCL open fail.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
      throw std::runtime_error(std::string("cannot store the session: ") + std::strerror(errno));
    size_t written = 0;
    while (written < secret.size()) {
      const ssize_t n = ::write(fd, secret.data() + written, secret.size() - written);
      if (n < 0) {
        // A write interrupted by a signal is retried, and a short write resumes from the count
        // already written.
        if (errno == EINTR) continue;
        ::close(fd);
        ::unlink(temporary.c_str());
        throw std::runtime_error(std::string("cannot store the session: ") + std::strerror(errno));
      }
      written += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      ::unlink(temporary.c_str());
      throw std::runtime_error(std::string("cannot store the session: ") + std::strerror(errno));
    }
  }

  void clear(const std::string& projectId) override { ::unlink(pathFor(projectId).c_str()); }

 private:
  // With no folder given, sessions go in a sessions subfolder of the default folder, which is
  // resolved again on every call.
  std::filesystem::path folder() const { return folder_ ? *folder_ : defaultFolder() / "sessions"; }
  std::filesystem::path pathFor(const std::string& projectId) const {
    return folder() / sessionFileName(projectId);
  }

  std::optional<std::filesystem::path> folder_;
};

}  // namespace

std::unique_ptr<SessionStore> makePlatformSessionStore(
    std::optional<std::filesystem::path> folder) {
  return std::make_unique<FileSessionStore>(std::move(folder));
}

}  // namespace tovela::backend_kit
