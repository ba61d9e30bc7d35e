#include "tovela/backend_testing/test_data.h"

#include <atomic>
#include <cstdint>
#include <random>

namespace tovela::backend_testing {

namespace {

// The process's next number: from a random start, so that other processes use
// other numbers.
uint32_t nextNumber() {
  static std::atomic<uint32_t> next{std::random_device{}()};
  return next++;
}

}  // namespace

std::string uniqueEmail(const std::string& name) {
  return name + "-" + std::to_string(nextNumber()) + "@example.com";
}

std::string uniqueInviteCode() {
  return inviteCodeFor(nextNumber());
}

std::string inviteCodeFor(uint32_t number) {
  static const char* alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  // Six characters of 32 hold 30 bits.
  std::string code = "TVL-";
  for (int i = 0; i < 6; ++i) {
    code += alphabet[number % 32];
    number /= 32;
  }
  return code;
}

std::filesystem::path uniqueTempFolder(const std::string& prefix) {
  return std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(nextNumber()));
}

}  // namespace tovela::backend_testing
