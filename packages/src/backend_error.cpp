/*
 * Builds what() and the stored fields from the same arguments, mapping an empty code to "unknown"
 * in both.
 */
#include "tovela/packages/backend_error.h"

namespace tovela::packages {

namespace {

std::string textForm(const std::string& tag, const std::string& code, const std::string& message) {
  return "[" + tag + "/" + (code.empty() ? std::string("unknown") : code) + "] " + message;
}

}  // namespace

// The base is initialised before the members, so textForm reads tag and code before they are
// moved; ("auth", "", "x") gives "[auth/unknown] x".
BackendException::BackendException(std::string tag, std::string code, std::string message)
    : std::runtime_error(textForm(tag, code, message)),
      tag_(std::move(tag)),
      code_(code.empty() ? "unknown" : std::move(code)),
      message_(std::move(message)) {}

}  // namespace tovela::packages
