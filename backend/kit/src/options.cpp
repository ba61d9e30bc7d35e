#include "tovela/backend_kit/options.h"

#include <stdexcept>

#include "tovela/backend_kit/http.h"

namespace tovela::backend_kit {

std::string serviceBaseUrl(const std::string& authDomain) {
  if (authDomain.empty()) throw std::invalid_argument("the auth domain is empty");
  std::string url = authDomain;
  if (url.find("://") == std::string::npos) {
    // Decide the scheme from the host alone: plain http only on this machine.
    const Url probe = parseUrl("http://" + url);
    url = (isLoopbackHost(probe.host) ? "http://" : "https://") + url;
  }
  const Url parsed = parseUrl(url);
  if (parsed.target != "/") throw std::invalid_argument("the auth domain names a path");
  // parseUrl returns an IPv6 host without brackets ("::1"), so they are put back before the port
  // is appended.
  const bool ipv6 = parsed.host.find(':') != std::string::npos;
  return parsed.scheme + "://" + (ipv6 ? "[" + parsed.host + "]" : parsed.host) + ":" +
         std::to_string(parsed.port);
}

}  // namespace tovela::backend_kit
