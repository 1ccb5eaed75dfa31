/*
 * Hashes the verifier with libsodium and returns the digest as hex text.
 */
#include "src/auth/challenge.h"

#include <array>

#include "shellkit/support/libsodium_functions.h"

namespace kestrune::auth {

std::string challenge_for(std::string_view verifier) {
  const auto& sodium = shellkit::support::loaded_libsodium();
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  sodium.hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  // One char more than the digits, for the NUL that bin2hex appends: 32 bytes need 65 chars, and
  // the result takes the first 64.
  std::array<char, 2 * crypto_hash_sha256_BYTES + 1> hex{};
  sodium.bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data(), 2 * crypto_hash_sha256_BYTES);
}

}  // namespace kestrune::auth
