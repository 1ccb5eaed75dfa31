/*
 * Draws raw bytes from the kernel, spells each one as two hex digits and wipes the raw copy before
 * the text is returned.
 */
#include "shellkit/support/random_hex.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace shellkit {

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> random(bytes);
  for (std::size_t filled = 0; filled < random.size();) {
    // getrandom may deliver fewer bytes than asked for, so each pass requests only the rest; an
    // interrupted call is simply repeated.
    const ssize_t got = getrandom(random.data() + filled, random.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * random.size());
  for (const unsigned char byte : random) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  // The bytes are the secret as much as their text is.
  explicit_bzero(random.data(), random.size());
  return hex;
}

}  // namespace shellkit
