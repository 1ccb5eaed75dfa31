/*
 * Pulls the code and state out of the raw bytes of an HTTP request and checks the state against
 * the expected one. read_callback_query gets its text from request_target, which walks the first
 * line by code points, and is_valid_callback judges the values found. Nothing is kept between
 * calls, and a request that was cut short is read as far as it goes.
 */
#include "src/auth/callback_request.h"

#include "shellkit/support/libsodium_functions.h"
#include "shellkit/url/percent_encoding.h"
#include "shellkit/url/utf8.h"

namespace kestrune::auth {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that starts at text[i] of valid UTF-8 text, and its length.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  char32_t c = lead;
  // The lead byte gives the length and the top bits of the value, each later byte six more: C2 A0
  // starts as 0x02, then (0x02 << 6) | 0x20 = 0xA0, a no-break space.
  if (lead >= 0xF0) {
    length = 4;
    c = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    c = lead & 0x1F;
  }
  for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  return {c, length};
}

}  // namespace

bool request_line_complete(std::string_view received) { return received.find('\n') != std::string_view::npos; }

std::string request_target(std::string_view request) {
  // The repair comes first because code_point_at relies on well-formed text. line is a view into
  // this string, hence the copies on return.
  const std::string text = shellkit::url::to_valid_utf8(request);
  std::string_view line = text;
  line = line.substr(0, line.find('\n'));
  // The second token; a CR before the LF is white space like any other.
  int token = 0;
  std::size_t start = 0;
  bool in_token = false;
  for (std::size_t i = 0; i < line.size();) {
    const auto [c, length] = code_point_at(line, i);
    if (is_white_space(c)) {
      if (in_token && token == 2) {
        return std::string(line.substr(start, i - start));
      }
      in_token = false;
    } else if (!in_token) {
      in_token = true;
      ++token;
      start = i;
    }
    i += length;
  }
  // Reached when the line ends before white space closes a second token: "GET /x" still yields
  // "/x", while "GET" alone yields an empty string.
  return in_token && token == 2 ? std::string(line.substr(start)) : std::string();
}

CallbackQuery read_callback_query(std::string_view request) {
  const std::string target = request_target(request);
  CallbackQuery query;
  const auto mark = target.find('?');
  if (mark == std::string::npos) {
    return query;
  }
  std::string_view rest = std::string_view(target).substr(mark + 1);
  while (true) {
    const auto end = rest.find('&');
    const std::string_view piece = rest.substr(0, end);
    if (const auto equals = piece.find('='); equals != std::string_view::npos) {
      const std::string_view key = piece.substr(0, equals);
      const std::string_view value = piece.substr(equals + 1);
      if (key == "state") {
        query.state = shellkit::url::form_urlencoded_decode(value);
      } else if (key == "code") {
        query.code = shellkit::url::form_urlencoded_decode(value);
      }
    }
    // Tested after the piece is handled, so the last one, which has no "&" behind it, still
    // counts.
    if (end == std::string_view::npos) {
      return query;
    }
    rest.remove_prefix(end + 1);
  }
}

bool is_valid_callback(const CallbackQuery& query, std::string_view expected_state) {
  // The size test must precede the comparison, which reads expected_state.size() bytes from both
  // buffers and would run past a shorter received state.
  if (!query.code || !query.state || query.state->size() != expected_state.size()) {
    return false;  // the length of the expected state is no secret: always 64
  }
  return shellkit::support::loaded_libsodium().memcmp(query.state->data(), expected_state.data(),
                                                      expected_state.size()) == 0;
}

}  // namespace kestrune::auth
