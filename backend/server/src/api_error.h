// Errors that the service answers with: a code from a closed set, its HTTP status and a
// message for people. Thrown by request handling and caught at the request boundary.
// Plain value types; safe to use from any thread.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovela::backend {

enum class ErrorCode {
  InvalidArgument,
  InvalidEmail,
  WeakPassword,
  InvalidCredential,
  FailedPrecondition,
  InvalidApiKey,
  Unauthenticated,
  PermissionDenied,
  NotFound,
  MethodNotAllowed,
  EmailAlreadyInUse,
  AlreadyExists,
  PayloadTooLarge,
  TooManyRequests,
  ResourceExhausted,
  Internal,
  Unavailable,
};

// The wire name of a code, e.g. "invalid-argument".
std::string_view errorCodeName(ErrorCode code);
int httpStatusOf(ErrorCode code);

class ApiError : public std::runtime_error {
 public:
  ApiError(ErrorCode code, std::string message, std::optional<int> retryAfterSeconds = {})
      : std::runtime_error(std::move(message)), code_(code), retryAfter_(retryAfterSeconds) {}

  ErrorCode code() const { return code_; }
  std::optional<int> retryAfterSeconds() const { return retryAfter_; }

 private:
  ErrorCode code_;
  std::optional<int> retryAfter_;
};

[[noreturn]] inline void invalidArgument(std::string message) {
  throw ApiError(ErrorCode::InvalidArgument, std::move(message));
}

}  // namespace tovela::backend
