// Errors of the backend kit.
//
// Every failure of a kit call is a BackendError: a domain (which tag its text
// carries), the service's error code ("unknown" when none was given) and a
// message. what() is the text form "[tag/code] message", for example
// "[auth/invalid-credential] The e-mail address or the password is wrong.".
#ifndef TOVELA_BACKEND_KIT_ERROR_H_
#define TOVELA_BACKEND_KIT_ERROR_H_

#include <stdexcept>
#include <string>

namespace tovela::backend_kit {

enum class ErrorDomain { Core, Authentication, Database };

// "core", "auth", "database".
const char* errorTag(ErrorDomain domain);

class BackendError : public std::runtime_error {
 public:
  BackendError(ErrorDomain domain, std::string code, std::string message);

  ErrorDomain domain() const { return domain_; }
  const char* tag() const { return errorTag(domain_); }
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  ErrorDomain domain_;
  std::string code_;
  std::string message_;
};

// The text form for any tag, code and message; an empty code reads "unknown".
std::string errorText(const std::string& tag, const std::string& code, const std::string& message);

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_ERROR_H_
