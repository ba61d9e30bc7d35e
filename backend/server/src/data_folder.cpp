/*
 * Creates the data folder, holds an exclusive flock on its lock file for the object's life, and
 * makes owner-only files inside the folder.
 */
#include "data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tovela::backend {

namespace fs = std::filesystem;

namespace {

int openPrivateFile(const std::string& path) {
  // Mode 0600 applies only when the file is created; a file that already exists keeps its
  // permissions.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  return fd;
}

}  // namespace

DataFolder::DataFolder(const std::string& path) : path_(path) {
  std::error_code ec;
  // Permissions are set only on a folder made here; a folder that already exists keeps its mode.
  if (fs::create_directories(path_, ec)) fs::permissions(path_, fs::perms::owner_all, ec);
  if (ec) throw std::runtime_error("cannot make the data folder " + path_ + ": " + ec.message());
  const std::string lockPath = file("tovela.lock");
  lockFd_ = openPrivateFile(lockPath);
  // LOCK_NB makes a second holder fail at once with EWOULDBLOCK instead of waiting for the lock.
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(lockFd_);
    if (error == EWOULDBLOCK)
      throw std::runtime_error("the data folder " + path_ +
                               " is in use by another tovela-backend (it holds " + lockPath + ")");
    throw std::runtime_error("cannot lock " + lockPath + ": " + std::strerror(error));
  }
}

DataFolder::~DataFolder() {
  ::close(lockFd_);  // releases the lock
}

std::string DataFolder::file(const std::string& name) const {
  return (fs::path(path_) / name).string();
}

void createPrivateFile(const std::string& path) {
  ::close(openPrivateFile(path));
}

}  // namespace tovela::backend
