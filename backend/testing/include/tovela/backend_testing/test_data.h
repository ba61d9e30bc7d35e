// Test data that no other test meets: e-mail addresses, invite codes and
// temporary folders.
//
// Each value is new within the test process (a counter), and its start differs
// between processes (a random salt), so that two test programs sharing one service
// or one temporary folder do not collide either. Any thread may call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tovela::backend_testing {

// "name-N@example.com".
std::string uniqueEmail(const std::string& name);

// "TVL-" and six characters of the invite code alphabet.
std::string uniqueInviteCode();
// The invite code of a number: the same number gives the same code, numbers below 2^30
// give different codes. For tests that make many codes or name one again.
std::string inviteCodeFor(uint32_t number);

// A path below the system's temporary folder, "prefix-N"; not created.
std::filesystem::path uniqueTempFolder(const std::string& prefix);

}  // namespace tovela::backend_testing
