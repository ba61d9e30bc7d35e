// Prints "count N" and then each argument that CommandLineArgumentsUtf8 returns as a
// line of hex digits (an empty argument gives an empty line).
#include <cstdio>

#include "process_utils.h"

int wmain() {
  const auto arguments = tovela::host::CommandLineArgumentsUtf8();
  std::printf("count %zu\n", arguments.size());
  for (const std::string& argument : arguments) {
    for (unsigned char byte : argument) std::printf("%02x", byte);
    std::printf("\n");
  }
  std::fflush(stdout);
  return 0;
}
