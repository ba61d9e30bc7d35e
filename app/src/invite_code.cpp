/*
 * Draws random invite codes and normalises typed ones for comparison.
 */
#include "invite_code.h"

#include <random>

#include "text_rules.h"

namespace tovela::app {

std::string drawInviteCode() {
  std::random_device seed;
  std::mt19937 generator(seed());
  // Inclusive bounds: indexes 0 to 31 reach every alphabet character, so each code is ten
  // characters with the prefix.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(kInviteCodeAlphabet.size()) - 1);
  std::string code(kInviteCodePrefix);
  for (int i = 0; i < kInviteCodeLength; ++i) code += kInviteCodeAlphabet[pick(generator)];
  return code;
}

std::string normalizeTypedInviteCode(std::string_view typed) {
  return upperCased(trimmed(typed));
}

}  // namespace tovela::app
