/*
 * Maps an error domain to a short tag and builds the exception text "[tag/code] message", which
 * BackendError hands to std::runtime_error while also keeping the domain, code and message apart.
 */
#include "tovela/backend_kit/error.h"

namespace tovela::backend_kit {

const char* errorTag(ErrorDomain domain) {
  switch (domain) {
    case ErrorDomain::Core:
      return "core";
    case ErrorDomain::Authentication:
      return "auth";
    case ErrorDomain::Database:
      return "database";
  }
  // Reached only for a value outside the listed enumerators, which falls back to the core tag.
  return "core";
}

std::string errorText(const std::string& tag, const std::string& code, const std::string& message) {
  // An empty code prints as "unknown", so ("auth", "", "Bad token") gives "[auth/unknown] Bad
  // token".
  return "[" + tag + "/" + (code.empty() ? std::string("unknown") : code) + "] " + message;
}

BackendError::BackendError(ErrorDomain domain, std::string code, std::string message)
    : std::runtime_error(errorText(errorTag(domain), code, message)),
      domain_(domain),
      code_(code.empty() ? "unknown" : std::move(code)),
      message_(std::move(message)) {}

}  // namespace tovela::backend_kit
