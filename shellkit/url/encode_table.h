/*
 * Works out at compile time which encode sets contain each byte value, so that a membership test
 * is one load and one mask. make_encode_table builds most sets on top of a smaller one, and
 * encode_bit gives the mask that both the builder and the readers use. append_escaped does no test
 * itself: the caller has already found the byte in its set.
 */
#pragma once
// The percent-encode sets as one compile-time byte table, shared by the public
// helpers and the parser's inner loops.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shellkit/url/percent_encoding.h"

namespace shellkit::url {

// The enumerator's value is the bit number: query is 2, so its mask is 4. The eight sets fill the
// byte, and a ninth would need a wider type.
constexpr std::uint8_t encode_bit(EncodeSet set) { return static_cast<std::uint8_t>(1U << static_cast<unsigned>(set)); }

// One entry per byte; bit n set when the byte belongs to EncodeSet n.
constexpr std::array<std::uint8_t, 256> make_encode_table() {
  auto contains = [](std::string_view chars, unsigned c) {
    return chars.find(static_cast<char>(c)) != std::string_view::npos;
  };
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    const bool c0 = c < 0x20 || c > 0x7E;
    const bool fragment = c0 || contains(" \"<>`", c);
    const bool query = c0 || contains(" \"#<>", c);
    const bool special_query = query || c == '\'';
    // Grows from query, not special_query, so an apostrophe stays out of path, userinfo and
    // component.
    const bool path = query || contains("?^`{}", c);
    const bool userinfo = path || contains("/:;=@[\\]^|", c);
    const bool component = userinfo || contains("$%&+,", c);
    const bool form = component || contains("!'()~", c);
    std::uint8_t bits = 0;
    if (c0) bits |= encode_bit(EncodeSet::c0_control);
    if (fragment) bits |= encode_bit(EncodeSet::fragment);
    if (query) bits |= encode_bit(EncodeSet::query);
    if (special_query) bits |= encode_bit(EncodeSet::special_query);
    if (path) bits |= encode_bit(EncodeSet::path);
    if (userinfo) bits |= encode_bit(EncodeSet::userinfo);
    if (component) bits |= encode_bit(EncodeSet::component);
    if (form) bits |= encode_bit(EncodeSet::form_urlencoded);
    table[c] = bits;
  }
  return table;
}

inline constexpr std::array<std::uint8_t, 256> ENCODE_TABLE = make_encode_table();

inline constexpr char HEX_UPPER[] = "0123456789ABCDEF";

inline void append_escaped(std::string& out, unsigned char c) {
  const char escaped[3] = {'%', HEX_UPPER[c >> 4], HEX_UPPER[c & 0xF]};
  out.append(escaped, 3);
}

}  // namespace shellkit::url
