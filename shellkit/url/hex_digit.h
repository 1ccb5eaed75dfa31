#pragma once
// Hexadecimal digits as URLs write them, in either case: the two after a
// '%' of a percent-encoded byte, an IPv6 address's pieces, an IPv4 part
// given in hex.

namespace shellkit::url {

// The value of the ASCII digit c (0-9, a-f, A-F), or -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace shellkit::url
