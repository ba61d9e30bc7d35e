// The options of one backend project, as the app is built with them.
//
// Plain data. The kit reaches the service at `authDomain` ("host" or "host:port";
// http for a loopback host, https otherwise), in project `projectId`, with `apiKey`.
// The other three are carried for completeness and not sent. Never log them.
#ifndef TOVELA_BACKEND_KIT_OPTIONS_H_
#define TOVELA_BACKEND_KIT_OPTIONS_H_

#include <string>

namespace tovela::backend_kit {

struct BackendOptions {
  std::string apiKey;
  std::string appId;
  std::string messagingSenderId;
  std::string projectId;
  std::string authDomain;
  std::string storageBucket;
  friend bool operator==(const BackendOptions&, const BackendOptions&) = default;
};

// "http://host:port" or "https://host[:port]" for the auth domain; an auth domain
// that already names a scheme is taken as it is. Throws std::invalid_argument for an
// empty or malformed domain.
std::string serviceBaseUrl(const std::string& authDomain);

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_OPTIONS_H_
