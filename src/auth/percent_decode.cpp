/*
 * Decodes a query value in one pass over its bytes, then repairs the result as UTF-8.
 */
#include "src/auth/percent_decode.h"

#include <optional>

#include "shellkit/url/utf8.h"

namespace kestrune::auth {

namespace {

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned>(c - 'a' + 10);
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<unsigned>(c - 'A' + 10);
  }
  return std::nullopt;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // At least three characters must remain, so i + 1 and i + 2 stay in range.
    if (c == '%' && text.size() - i >= 3) {
      const auto high = hex_digit(text[i + 1]);
      const auto low = hex_digit(text[i + 2]);
      if (high && low) {
        // "%2F" gives (2 << 4) | 15 = 47, a slash.
        bytes.push_back(static_cast<char>((*high << 4) | *low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(c == '+' ? ' ' : c);
  }
  // Repaired only at the end, since one character may span escapes, as in "%C3%A9".
  return shellkit::url::to_valid_utf8(bytes);
}

}  // namespace kestrune::auth
