// The service's data folder, held for the life of one Store. Opening it makes the folder
// when it is missing (open to its owner only) and takes an exclusive lock on the file
// "tovela.lock" in it. Two services on one folder would each trust their own memory of
// the committed documents and lose each other's acknowledged writes, so a second one
// must not start: the lock is refused, whichever process or Store asks.
//
// The lock is released when the object is destroyed or the process ends, however it
// ends. Not copyable; used from the thread that opens the Store.
#pragma once

#include <string>

namespace tovela::backend {

class DataFolder {
 public:
  // Throws std::runtime_error naming the folder when it cannot be made or is in use.
  explicit DataFolder(const std::string& path);
  ~DataFolder();
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  const std::string& path() const { return path_; }
  // The path of a file in the folder.
  std::string file(const std::string& name) const;

 private:
  std::string path_;
  int lockFd_ = -1;
};

// Creates the file, readable and writable by its owner only, unless it exists; throws
// std::runtime_error naming it when it cannot.
void createPrivateFile(const std::string& path);

}  // namespace tovela::backend
