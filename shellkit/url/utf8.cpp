/*
 * Checks, repairs and writes UTF-8. Validation and repair share one decoder that reports
 * well-formed sequences and errors through callbacks: is_valid_utf8() only notes whether an error
 * occurred, while to_valid_utf8() copies the sequences and puts U+FFFD in place of each error.
 * append_utf8() works alone and encodes one code point.
 */
#include "shellkit/url/utf8.h"

#include <cstdint>

namespace shellkit::url {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Walks bytes with the Encoding Standard's UTF-8 decoder. For each well-formed
// sequence calls on_sequence(begin, length); for each error on_error().
template <typename OnSequence, typename OnError>
void decode(std::string_view bytes, OnSequence on_sequence, OnError on_error) {
  std::size_t needed = 0;
  std::size_t seen = 0;
  std::size_t begin = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      begin = i;
      if (b <= 0x7F) {
        on_sequence(begin, 1);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // The narrowed range applies to the next byte only. It excludes overlong forms after E0
        // and F0, surrogates after ED, and values above U+10FFFF after F4.
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
      } else {
        on_error();
      }
      ++i;
      continue;
    }
    if (b < lower || b > upper) {
      // The byte is not consumed: it starts the next sequence.
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      // E2 82 41 yields one error for the cut-off sequence, and then 41 is read again as "A".
      on_error();
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    ++i;
    if (++seen == needed) {
      on_sequence(begin, needed + 1);
      needed = seen = 0;
    }
  }
  // Input that ends inside a sequence counts as one error, however many bytes were read.
  if (needed != 0) on_error();
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  // Fast path for the common all-ASCII run.
  std::size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  // Decoding can start at i because only complete one-byte characters come before it.
  if (i == bytes.size()) return true;
  bool valid = true;
  decode(
      bytes.substr(i), [](std::size_t, std::size_t) {}, [&valid] { valid = false; });
  return valid;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  decode(
      bytes, [&](std::size_t begin, std::size_t length) { out.append(bytes.substr(begin, length)); },
      [&out] { out.append(REPLACEMENT); });
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC is split into 2, 02 and 2C (hex), giving E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace shellkit::url
