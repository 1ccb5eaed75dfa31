/*
 * Converts between the text of an IPv6 address, without brackets, and its eight 16-bit pieces. The
 * parser fills pieces from the left, remembers where "::" stood and finally moves the pieces after
 * it to the right end. The writer first picks the zero run to shorten, then prints the rest in
 * lower-case hex.
 */
#include "shellkit/url/ipv6.h"

#include "shellkit/url/hex_digit.h"

namespace shellkit::url {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view text) {
  Ipv6Address address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = text.size();
  auto at = [&](std::size_t i) { return i < n ? text[i] : '\0'; };

  if (at(p) == ':') {
    if (at(p + 1) != ':' || n < 2) return std::nullopt;
    p += 2;
    // compress is the index of the first piece after the gap; stepping piece first makes "::"
    // stand for at least one zero piece.
    compress = ++piece;
  }
  while (p < n) {
    if (piece == 8) return std::nullopt;
    if (text[p] == ':') {
      // A second "::" would leave the lengths of both gaps open.
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && p < n && hex_digit_value(text[p]) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(hex_digit_value(text[p]));
      ++p;
      ++length;
    }
    if (p < n && text[p] == '.') {
      // An IPv4 address in the last 32 bits.
      if (length == 0) return std::nullopt;
      // The digits before the dot were read as hex, so go back and read them again as decimal.
      p -= length;
      // The IPv4 address needs two free pieces.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (p < n) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (text[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (p < n && is_digit(text[p])) {
          const int number = text[p] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A further digit after a leading 0 is refused, so "01" fails.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share a piece: 192.168 becomes 192 * 256 + 168, or 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (p < n && text[p] == ':') {
      ++p;
      // A single colon cannot end the text; in "1::" the second colon is handled at the top of the
      // loop.
      if (p == n) return std::nullopt;
    } else if (p < n) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // For "1::2", compress is 2 and piece is 3, so one swap moves the 2 from index 2 to index 7
    // and leaves zeros between.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::size_t best_start = 8;
  // Starting at 1 leaves a single zero piece as "0", and the strict comparison below keeps the
  // first of equal runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  constexpr char HEX[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // After an earlier piece its separating colon is already written, so one more completes
      // "::".
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // Leading zeros are skipped but the last digit is always written: 0x00A0 gives "a0" and 0
      // gives "0".
      if (digit != 0 || started || shift == 0) {
        out += HEX[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
}

}  // namespace shellkit::url
