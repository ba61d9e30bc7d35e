/*
 * Builds request paths and reads the service's answers. A collection name is percent-encoded into
 * one path segment, an error body becomes a BackendError, and a query or snapshot body becomes
 * documents; isPermanent sorts error codes into those a retry may cure and the rest.
 */
#include "protocol.h"

#include <nlohmann/json.hpp>

#include "json_values.h"

namespace tovela::backend_kit {

using nlohmann::json;

// Bytes are read unsigned so UTF-8 bytes at or above 0x80 split into two hex digits. "/" becomes
// "%2F", so a name cannot add a path segment.
std::string percentEncodeSegment(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string collectionPath(const std::string& collection) {
  return "/v1/collections/" + percentEncodeSegment(collection);
}

// A parse failure, a missing "error" object or a non-string field is swallowed and leaves code or
// message empty. An empty message is replaced by one naming the status, e.g. "The service answered
// with status 502."
BackendError errorFromBody(ErrorDomain domain, int status, const std::string& body) {
  std::string code;
  std::string message;
  try {
    const json parsed = json::parse(body);
    const json& error = parsed.at("error");
    if (error.contains("code") && error.at("code").is_string()) code = error.at("code");
    if (error.contains("message") && error.at("message").is_string()) message = error.at("message");
  } catch (const std::exception&) {
  }
  if (message.empty()) message = "The service answered with status " + std::to_string(status) + ".";
  return BackendError(domain, code, message);
}

// Every code outside these four counts as permanent, an empty one included.
bool isPermanent(const std::string& code) {
  return code != "unavailable" && code != "resource-exhausted" && code != "internal" &&
         code != "unknown";
}

std::vector<Document> documentsFromBody(const std::string& collection, const std::string& body) {
  const json parsed = json::parse(body);
  std::vector<Document> documents;
  for (const auto& item : parsed.at("documents")) {
    documents.push_back(documentFromJson(collection, item));
  }
  return documents;
}

}  // namespace tovela::backend_kit
