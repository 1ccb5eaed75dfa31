/*
 * Escapes and unescapes URL bytes. Encoding looks up each byte in ENCODE_TABLE, where a set's bit
 * marks the bytes it escapes, and copies the stretches between escapes whole. Decoding is a single
 * pass that never rereads its own output, so "%2541" becomes "%41" and not "A".
 */
#include "shellkit/url/percent_encoding.h"

#include <algorithm>

#include "shellkit/url/encode_table.h"
#include "shellkit/url/hex_digit.h"
#include "shellkit/url/utf8.h"

namespace shellkit::url {

bool in_encode_set(unsigned char byte, EncodeSet set) { return (ENCODE_TABLE[byte] & encode_bit(set)) != 0; }

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  const std::uint8_t mask = encode_bit(set);
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p != end) {
    const char* run = p;
    while (p != end && (ENCODE_TABLE[static_cast<unsigned char>(*p)] & mask) == 0) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    append_escaped(out, static_cast<unsigned char>(*p++));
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
    // Both digits must lie inside the text, so the "%" of a trailing "%4" is copied as it is.
    // "%41" gives 4 * 16 + 1 = 65, an "A".
    if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
        hex_digit_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string form_urlencoded_decode(std::string_view text) {
  std::string spaced(text);
  // Done before decoding, so that a "+" written as "%2B" survives as a plus.
  std::ranges::replace(spaced, '+', ' ');
  return to_valid_utf8(percent_decode(spaced));
}

}  // namespace shellkit::url
