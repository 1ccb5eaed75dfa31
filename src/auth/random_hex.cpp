/*
 * Draws 32 random bytes and returns them as hex text.
 */
#include "src/auth/random_hex.h"

#include <array>
#include <cstdlib>

#include <sodium.h>

namespace kestrune::auth {

std::string random_hex() {
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) {
    std::abort();
  }
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 2 * bytes.size() + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  // Wipes the raw form of the secret.
  sodium_memzero(bytes.data(), bytes.size());
  return std::string(hex.data(), 2 * bytes.size());
}

}  // namespace kestrune::auth
