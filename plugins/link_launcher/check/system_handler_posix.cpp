// Systems without a scheme registry: nothing can be opened.
#include "link_check.h"

namespace tovela::plugins {

bool systemHandlesScheme(const std::string&) {
  return false;
}
bool openWithSystem(const std::string&) {
  return false;
}

}  // namespace tovela::plugins
