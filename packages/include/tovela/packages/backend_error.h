// The error of a backend call made through the backend packages.
//
// what() is the text form "[tag/code] message": tag "auth" for authentication
// calls, "database" for document-database calls, "core" for the initialisation;
// code "unknown" when the backend gave none.
#pragma once

#include <stdexcept>
#include <string>

namespace tovela::packages {

class BackendException : public std::runtime_error {
 public:
  BackendException(std::string tag, std::string code, std::string message);

  const std::string& tag() const { return tag_; }
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  std::string tag_;
  std::string code_;
  std::string message_;
};

}  // namespace tovela::packages
