/*
 * Wraps libsodium for random identifiers and tokens, SHA-256 digests in hex, comparisons whose
 * time does not depend on content, and Argon2id password strings. initCrypto must succeed before
 * the rest is used.
 */
#include "crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace tovela::backend {

void initCrypto() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string randomAlphanumeric(size_t n) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // One system call for many characters; bytes of 248 and above are dropped so that each
  // character stays uniform (248 = 4 * 62).
  std::string out;
  out.reserve(n);
  unsigned char bytes[64];
  // Each round of 64 bytes yields about 62 characters, and rounds repeat until n are collected; n
  // = 0 returns at once without drawing any bytes.
  while (out.size() < n) {
    randombytes_buf(bytes, sizeof bytes);
    for (unsigned char b : bytes)
      if (b < 248 && out.size() < n) out.push_back(kAlphabet[b % 62]);
  }
  sodium_memzero(bytes, sizeof bytes);
  return out;
}

std::string randomToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // The macro's size includes the terminating NUL, 43 characters plus one, which is what lets
  // `text` convert to std::string.
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(bytes, sizeof bytes);
  return text;
}

std::string secretHash(std::string_view secret) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  // Differing lengths return false at once, so the length, not the content, decides when the
  // function returns early.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hashPassword(std::string_view password, const PasswordHashCost& cost) {
  char out[crypto_pwhash_STRBYTES];
  // The result carries the algorithm, cost and salt, so verifyPassword needs no cost argument, and
  // hashes made at other costs still verify.
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit,
                            cost.memLimitBytes, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool verifyPassword(std::string_view password, const std::string& encodedHash) {
  return crypto_pwhash_str_verify(encodedHash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace tovela::backend
