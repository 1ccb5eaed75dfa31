/*
 * Hashes the verifier into the hex challenge that start_auth_listener announces.
 */
#include "src/auth/challenge.h"

#include <array>
#include <cstdlib>

#include <sodium.h>

namespace kestrune::auth {

std::string challenge_for(std::string_view verifier) {
  if (sodium_init() < 0) {
    std::abort();
  }
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  // The extra char holds the NUL that sodium_bin2hex writes; the returned string leaves it out.
  std::array<char, 2 * crypto_hash_sha256_BYTES + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data(), 2 * crypto_hash_sha256_BYTES);
}

}  // namespace kestrune::auth
