// Random identifiers, secret hashing and password hashing, all from libsodium.
// initCrypto() must run once before any other call; afterwards every function is
// safe to call from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovela::backend {

void initCrypto();

// n characters drawn uniformly from A-Z a-z 0-9.
std::string randomAlphanumeric(size_t n);
// 32 random bytes as 43 characters of unpadded base64url.
std::string randomToken();
// SHA-256 of a high-entropy secret (API key, session token), as 64 hex digits.
std::string secretHash(std::string_view secret);
bool constantTimeEqual(std::string_view a, std::string_view b);

// Argon2id cost. The default follows current OWASP guidance (19 MiB, two passes).
struct PasswordHashCost {
  unsigned long long opsLimit = 2;
  size_t memLimitBytes = 19u * 1024u * 1024u;
};

// Encoded hash (algorithm, cost and salt included); throws std::runtime_error when
// libsodium cannot allocate.
std::string hashPassword(std::string_view password, const PasswordHashCost& cost);
bool verifyPassword(std::string_view password, const std::string& encodedHash);

}  // namespace tovela::backend
