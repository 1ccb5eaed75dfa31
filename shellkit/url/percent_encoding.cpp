#include "shellkit/url/percent_encoding.h"

#include <array>

namespace shellkit::url {
namespace {

constexpr std::uint8_t bit(EncodeSet set) { return static_cast<std::uint8_t>(1U << static_cast<unsigned>(set)); }

constexpr bool contains(std::string_view chars, unsigned char c) { return chars.find(static_cast<char>(c)) != std::string_view::npos; }

// One byte per input byte; bit n set when the byte belongs to EncodeSet n.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    const bool c0 = c < 0x20 || c > 0x7E;
    const bool fragment = c0 || contains(" \"<>`", c);
    const bool query = c0 || contains(" \"#<>", c);
    const bool special_query = query || c == '\'';
    const bool path = query || contains("?^`{}", c);
    const bool userinfo = path || contains("/:;=@[\\]^|", c);
    const bool component = userinfo || contains("$%&+,", c);
    const bool form = component || contains("!'()~", c);
    std::uint8_t bits = 0;
    if (c0) bits |= bit(EncodeSet::c0_control);
    if (fragment) bits |= bit(EncodeSet::fragment);
    if (query) bits |= bit(EncodeSet::query);
    if (special_query) bits |= bit(EncodeSet::special_query);
    if (path) bits |= bit(EncodeSet::path);
    if (userinfo) bits |= bit(EncodeSet::userinfo);
    if (component) bits |= bit(EncodeSet::component);
    if (form) bits |= bit(EncodeSet::form_urlencoded);
    table[i] = bits;
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> ENCODE_TABLE = make_table();
constexpr char HEX_UPPER[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) { return (ENCODE_TABLE[byte] & bit(set)) != 0; }

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  const std::uint8_t mask = bit(set);
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p != end) {
    const char* run = p;
    while (p != end && (ENCODE_TABLE[static_cast<unsigned char>(*p)] & mask) == 0) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    const char escaped[3] = {'%', HEX_UPPER[c >> 4], HEX_UPPER[c & 0xF]};
    out.append(escaped, 3);
  }
}

std::string percent_encode(std::string_view bytes, EncodeSet set) {
  std::string out;
  out.reserve(bytes.size());
  append_percent_encoded(out, bytes, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace shellkit::url
