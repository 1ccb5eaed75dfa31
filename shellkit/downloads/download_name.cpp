/*
 * Turns a suggested name into one plain file name and makes numbered variants of it.
 * safe_download_name walks the text with utf8_length, which also decides much of what is dropped,
 * then trims it and shortens it with cut. Lengths are counted in bytes, not characters.
 */
#include "shellkit/downloads/download_name.h"

namespace shellkit {

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (c < 0x80) {
    return 1;
  }
  if ((c & 0xE0) == 0xC0) {
    length = 2;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) {
    return 0;
  }
  // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  std::uint32_t code = c & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) {
      return 0;
    }
    code = (code << 6) | (cc & 0x3F);
  }
  // Overlong forms are refused: C0 AF would decode to 0x2F, a slash, but that is below the
  // two-byte minimum of 0x80.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  // C1 controls (U+0080..U+009F) and the line and paragraph separators are
  // controls too.
  if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029) {
    return 0;
  }
  return length;
}

// The longest prefix of text no longer than limit bytes that ends at a character boundary.
std::string_view cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) {
    return text;
  }
  std::size_t end = limit;
  // text[end] is the first byte left out; while it is a continuation byte, cutting there would
  // split a character, so the end moves back.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  if (const auto last = suggested.find_last_of("/\\"); last != std::string_view::npos) {
    suggested.remove_prefix(last + 1);
  }
  std::string clean;
  for (std::size_t i = 0; i < suggested.size();) {
    const std::size_t length = utf8_length(suggested, i);
    if (length == 0) {
      ++i;  // not UTF-8, or a C1 control: dropped
      continue;
    }
    const auto c = static_cast<unsigned char>(suggested[i]);
    if (length == 1 && (c < 0x20 || c == 0x7F)) {
      ++i;
      continue;
    }
    clean.append(suggested.substr(i, length));
    i += length;
  }
  // Trimming comes after the cleaning, so a leading dot behind a dropped control byte is still
  // found. A name of only dots and spaces becomes empty.
  const auto first = clean.find_first_not_of(". ");
  clean = first == std::string::npos ? std::string() : clean.substr(first);
  while (!clean.empty() && clean.back() == ' ') {
    clean.pop_back();
  }
  if (clean.size() > download_name_limit) {
    const auto dot = clean.rfind('.');
    const bool keep_extension = dot != std::string::npos && dot > 0 && clean.size() - dot <= 16;
    const std::string extension = keep_extension ? clean.substr(dot) : std::string();
    const std::string_view stem = std::string_view(clean).substr(0, keep_extension ? dot : clean.size());
    // For a 300-byte name ending in ".csv" the stem is cut to at most 196 bytes, and the extension
    // brings it to at most 200.
    clean = std::string(cut(stem, download_name_limit - extension.size())) + extension;
  }
  return clean.empty() ? std::string("download") : clean;
}

std::string numbered_download_name(std::string_view name, unsigned n) {
  const auto dot = name.rfind('.');
  // Only the last dot splits: "archive.tar.gz" becomes "archive.tar (1).gz". A leading dot starts
  // no extension.
  const std::size_t split = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  std::string numbered(name.substr(0, split));
  numbered += " (" + std::to_string(n) + ")";
  numbered += name.substr(split);
  return numbered;
}

}  // namespace shellkit
