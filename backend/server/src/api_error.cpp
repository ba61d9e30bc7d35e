/*
 * Translates each ErrorCode into the text sent on the wire and the HTTP status of the answer, with
 * one switch over the same closed set of codes for each.
 */
#include "api_error.h"

namespace tovela::backend {

std::string_view errorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::InvalidArgument:
      return "invalid-argument";
    case ErrorCode::InvalidEmail:
      return "invalid-email";
    case ErrorCode::WeakPassword:
      return "weak-password";
    case ErrorCode::InvalidCredential:
      return "invalid-credential";
    case ErrorCode::FailedPrecondition:
      return "failed-precondition";
    case ErrorCode::InvalidApiKey:
      return "invalid-api-key";
    case ErrorCode::Unauthenticated:
      return "unauthenticated";
    case ErrorCode::PermissionDenied:
      return "permission-denied";
    case ErrorCode::NotFound:
      return "not-found";
    case ErrorCode::MethodNotAllowed:
      return "method-not-allowed";
    case ErrorCode::EmailAlreadyInUse:
      return "email-already-in-use";
    case ErrorCode::AlreadyExists:
      return "already-exists";
    case ErrorCode::PayloadTooLarge:
      return "payload-too-large";
    case ErrorCode::TooManyRequests:
      return "too-many-requests";
    case ErrorCode::ResourceExhausted:
      return "resource-exhausted";
    case ErrorCode::Internal:
      return "internal";
    case ErrorCode::Unavailable:
      return "unavailable";
  }
  // Reached only for a value outside the named codes, such as one cast from an integer, which is
  // then named as internal.
  return "internal";
}

int httpStatusOf(ErrorCode code) {
  switch (code) {
    case ErrorCode::InvalidArgument:
    case ErrorCode::InvalidEmail:
    case ErrorCode::WeakPassword:
    case ErrorCode::InvalidCredential:
    case ErrorCode::FailedPrecondition:
      // Errors in what the client sent, including a rejected credential, all answer 400, and the
      // wire name tells them apart.
      return 400;
    case ErrorCode::InvalidApiKey:
    case ErrorCode::Unauthenticated:
      return 401;
    case ErrorCode::PermissionDenied:
      return 403;
    case ErrorCode::NotFound:
      return 404;
    case ErrorCode::MethodNotAllowed:
      return 405;
    case ErrorCode::EmailAlreadyInUse:
    case ErrorCode::AlreadyExists:
      return 409;
    case ErrorCode::PayloadTooLarge:
      return 413;
    case ErrorCode::TooManyRequests:
    case ErrorCode::ResourceExhausted:
      // Both throttling codes share 429.
      return 429;
    case ErrorCode::Internal:
      return 500;
    case ErrorCode::Unavailable:
      return 503;
  }
  // An unnamed code answers 500, which matches its wire name "internal".
  return 500;
}

}  // namespace tovela::backend
