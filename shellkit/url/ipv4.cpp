/*
 * Reads IPv4 addresses in their lenient forms and writes them in dotted decimal. One function
 * decides from the last label whether a host has to be an address; another splits the host at its
 * dots and joins the parts into 32 bits. Both read a part with the same number parser, so they
 * agree on prefixes and radixes.
 */
#include "shellkit/url/ipv4.h"

#include <array>

#include "shellkit/url/hex_digit.h"

namespace shellkit::url {
namespace {

// Larger than any valid part; every range check fails for it.
constexpr std::uint64_t TOO_LARGE = 0x1'0000'0000ULL;

int digit_value(char c, int radix) {
  const int value = hex_digit_value(c);
  return value < radix ? value : -1;
}

// One dot-separated part: "0x" prefix for hex, a leading "0" for octal.
// Values beyond 32 bits saturate at TOO_LARGE.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // A lone "0" stays decimal, and "0x" with nothing after it gives 0.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = digit_value(c, radix);
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Holding the value here keeps a long part from wrapping around 64 bits, while its remaining
    // digits are still checked.
    if (value > TOO_LARGE) value = TOO_LARGE;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  if (domain.empty()) return false;
  if (domain.back() == '.') domain.remove_suffix(1);
  const auto dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  // Digits alone are enough: "09" is not valid octal, yet it makes the host numeric, so parse_ipv4
  // then refuses it.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view host) {
  if (!host.empty() && host.back() == '.' && host.size() > 1) host.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t begin = 0;
  while (true) {
    const auto dot = host.find('.', begin);
    const std::string_view part =
        host.substr(begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin);
    // Checked before storing, so a fifth part cannot run past the array.
    if (count == numbers.size()) return std::nullopt;
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    begin = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last part fills all the bytes the others leave. In "127.1" count is 2, so the limit is
  // 2^24 and the address becomes 127.0.0.1.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
}

}  // namespace shellkit::url
