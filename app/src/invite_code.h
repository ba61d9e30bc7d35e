// Invite codes of family records: "TVL-" followed by six characters of a
// 32-character alphabet without the look-alikes I, O, 0 and 1.
//
// drawInviteCode() makes a new generator seeded by the platform on every call, so
// no two calls share a random sequence. Pure apart from the seed; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tovela::app {

inline constexpr std::string_view kInviteCodePrefix = "TVL-";
inline constexpr std::string_view kInviteCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int kInviteCodeLength = 6;  // characters after the prefix

// A fresh candidate code; it is not checked against the stored records.
std::string drawInviteCode();

// What a typed code is compared as: trimmed and in upper case, nothing else.
std::string normalizeTypedInviteCode(std::string_view typed);

}  // namespace tovela::app
