// Whether a text is a well-formed absolute URI, and its scheme.
#ifndef TOVELA_PLUGINS_LINK_CHECK_H_
#define TOVELA_PLUGINS_LINK_CHECK_H_

#include <optional>
#include <string>

namespace tovela::plugins {

// The scheme, lower-cased, of a well-formed absolute URI (a scheme, ":", and a
// non-empty rest without white space, control characters or characters that a URI
// never holds; "//" must be followed by a host); nullopt otherwise.
std::optional<std::string> absoluteUriScheme(const std::string& link);

// The platform's part: does the system have a handler for `scheme`, and hand the
// link to it outside the app. Both false on systems without a handler registry.
bool systemHandlesScheme(const std::string& scheme);
bool openWithSystem(const std::string& link);

}  // namespace tovela::plugins

#endif  // TOVELA_PLUGINS_LINK_CHECK_H_
