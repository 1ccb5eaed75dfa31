/*
 * Parses a URL in one forward pass over the cleaned input, appending the serialization to the
 * result's href and noting where each component starts. run() branches on the scheme, and each
 * step then hands the input position to the next: authority, host, path, query, fragment. Every
 * successful parse ends in finish(), and a false from any step discards the result. What a
 * relative reference leaves out is copied from the base's href. Components must be written in
 * order, because an offset is simply the href's size at the moment it is recorded.
 */
#include "shellkit/url/url_parser.h"

#include <array>
#include <cstring>
#include <limits>

#include "shellkit/url/encode_table.h"
#include "shellkit/url/host.h"
#include "shellkit/url/percent_encoding.h"
#include "shellkit/url/utf8.h"

namespace shellkit::url {
namespace {

// These tests compare plain byte ranges, so they ignore the locale, and bytes above 0x7F fail them
// whether char is signed or not.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_scheme_char(char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Accepts '|' in place of ':'; path() rewrites it, so a drive letter that opens a file path is
// stored with ':'.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }

// "%2e" in any case.
bool is_encoded_dot(std::string_view s) { return s.size() == 3 && s[0] == '%' && s[1] == '2' && to_lower(s[2]) == 'e'; }

bool is_single_dot(std::string_view s) { return s == "." || is_encoded_dot(s); }

// The length selects the possible spellings: 2 for "..", 4 for ".%2e" or "%2e.", 6 for "%2e%2e".
bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2: return s == "..";
    case 4: return (s[0] == '.' && is_encoded_dot(s.substr(1))) || (is_encoded_dot(s.substr(0, 3)) && s[3] == '.');
    case 6: return is_encoded_dot(s.substr(0, 3)) && is_encoded_dot(s.substr(3));
    default: return false;
  }
}

// Removes leading and trailing C0 controls and spaces and every tab and newline,
// and replaces ill-formed UTF-8 by U+FFFD. Returns a view of input or of storage.
std::string_view preprocess(std::string_view input, std::string& storage) {
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  input = input.substr(begin, end - begin);

  bool has_tab_or_newline = false;
  bool has_non_ascii = false;
  // Eight bytes at a time: most input is ASCII without tabs or newlines, and a
  // word with no byte below 0x0E or above 0x7F needs no closer look.
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= input.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, input.data() + i, 8);
    // Subtracting 0x0E sets the top bit of a smaller byte: a tab gives 0x09 - 0x0E = 0xFB, while
    // 'a' gives 0x61 - 0x0E = 0x53. "& ~word" ignores bytes whose top bit was already set, and
    // "word |" brings those back as non-ASCII. A borrow can only disturb a word that already holds
    // a small byte, so it costs at most a needless closer look. The test works per byte, whatever
    // the byte order.
    if (((word | ((word - ONES * 0x0E) & ~word)) & HIGH) == 0) continue;
    for (std::size_t k = i; k < i + 8; ++k) {
      has_tab_or_newline = has_tab_or_newline || is_tab_or_newline(input[k]);
      has_non_ascii = has_non_ascii || static_cast<unsigned char>(input[k]) >= 0x80;
    }
  }
  for (; i < input.size(); ++i) {
    has_tab_or_newline = has_tab_or_newline || is_tab_or_newline(input[i]);
    has_non_ascii = has_non_ascii || static_cast<unsigned char>(input[i]) >= 0x80;
  }
  // Repair comes before tabs and newlines are removed. A tab inside a multi-byte sequence
  // therefore breaks it: C3 09 A9 becomes two U+FFFD, where stripping first would join the bytes
  // into a valid character.
  if (has_non_ascii && !is_valid_utf8(input)) {
    storage = to_valid_utf8(input);
    input = storage;
  }
  // The result is built in a separate string because input may already be a view of storage.
  if (has_tab_or_newline) {
    std::string stripped;
    stripped.reserve(input.size());
    for (char c : input) {
      if (!is_tab_or_newline(c)) stripped += c;
    }
    storage = std::move(stripped);
    input = storage;
  }
  return input;
}

// The path loop's byte classes: encoded by the path set, or ending a segment.
enum : std::uint8_t { PATH_ENCODE = 1, PATH_STOP = 2, PATH_STOP_SPECIAL = 4 };

// Built at compile time, so the path loop decides with one lookup whether a byte can be copied
// unchanged. A backslash ends a segment only under the special-scheme flag.
constexpr std::array<std::uint8_t, 256> make_path_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    if ((ENCODE_TABLE[c] & encode_bit(EncodeSet::path)) != 0) table[c] |= PATH_ENCODE;
    if (c == '/' || c == '?' || c == '#') table[c] |= PATH_STOP | PATH_STOP_SPECIAL;
    if (c == '\\') table[c] |= PATH_STOP_SPECIAL;
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> PATH_TABLE = make_path_table();

// The authority loop's byte classes.
enum : std::uint8_t {
  AUTHORITY_STOP = 1,
  AUTHORITY_STOP_SPECIAL = 2,
  AUTHORITY_AT = 4,
  AUTHORITY_COLON_OR_BRACKET = 8,
};

// '@', ':' and '[' do not end the authority; their flags only make the loop take note of them.
constexpr std::array<std::uint8_t, 256> make_authority_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned char c : std::string_view("/?#")) table[c] |= AUTHORITY_STOP | AUTHORITY_STOP_SPECIAL;
  table['\\'] |= AUTHORITY_STOP_SPECIAL;
  table['@'] |= AUTHORITY_AT;
  for (unsigned char c : std::string_view(":[")) table[c] |= AUTHORITY_COLON_OR_BRACKET;
  return table;
}

constexpr std::array<std::uint8_t, 256> AUTHORITY_TABLE = make_authority_table();

}  // namespace

std::optional<Url> Parser::parse(std::string_view input, const Url* base) {
  // The parser may hold a view of storage, so storage has to outlive run(). The returned Url owns
  // its href and refers to neither.
  std::string storage;
  Parser parser(preprocess(input, storage), base);
  if (!parser.run()) return std::nullopt;
  return std::move(parser.m_url);
}

Parser::Parser(std::string_view input, const Url* base) : m_in(input), m_base(base) {
  // Room for the input, the base and a few added delimiters. Percent-encoding can exceed this, in
  // which case the string grows.
  m_url.m_href.reserve(input.size() + (base != nullptr ? base->m_href.size() : 0) + 8);
}

// A scheme needs a leading letter and a ':' reached through scheme characters alone. "a/b:c" stops
// at '/', so it is a relative reference.
bool Parser::run() {
  const std::size_t n = m_in.size();
  if (n > 0 && is_alpha(m_in[0])) {
    std::size_t i = 1;
    while (i < n && is_scheme_char(m_in[i])) ++i;
    if (i < n && m_in[i] == ':') return after_scheme(i);
  }
  return no_scheme();
}

bool Parser::after_scheme(std::size_t colon) {
  std::string& href = m_url.m_href;
  href.append(m_in.substr(0, colon));
  // Lower-casing comes first because scheme_type() expects it. The href holds nothing but the
  // scheme at this point, so the input's colon index is also its index in the href.
  for (char& c : href) c = to_lower(c);
  m_url.m_scheme_type = scheme_type(href);
  href += ':';
  m_url.m_scheme_end = static_cast<std::uint32_t>(colon);

  const std::size_t p = colon + 1;
  if (is_file()) return file(p);
  if (special()) {
    if (m_base != nullptr && m_base->m_scheme_type == m_url.m_scheme_type) {
      if (at(p) == '/' && at(p + 1) == '/') return authority(skip_slashes(p + 2));
      return relative(p);
    }
    return authority(skip_slashes(p));
  }
  // For non-special schemes only '/' counts as a slash, and without one the rest is an opaque
  // path.
  if (!at_end(p) && m_in[p] == '/') {
    if (!at_end(p + 1) && m_in[p + 1] == '/') return authority(p + 2);
    set_no_host();
    m_url.m_path_begin = size();
    return path(p + 1);
  }
  set_no_host();
  return opaque_path(p);
}

bool Parser::no_scheme() {
  if (m_base == nullptr) return false;
  if (m_base->m_opaque_path) {
    // Only a fragment can be resolved against a URL with an opaque path.
    if (at_end(0) || m_in[0] != '#') return false;
    // Copying the whole base keeps its path and query offsets valid; only the old fragment is cut
    // off.
    m_url = *m_base;
    m_url.m_href.resize(m_url.m_hash_begin);
    return fragment(1);
  }
  // Only the scheme is taken here. file() and relative() decide how much more of the base to keep.
  m_url.m_href.append(m_base->m_href, 0, m_base->m_scheme_end + 1);
  m_url.m_scheme_end = m_base->m_scheme_end;
  m_url.m_scheme_type = m_base->m_scheme_type;
  if (is_file()) return file(0);
  return relative(0);
}

bool Parser::relative(std::size_t p) {
  if (!at_end(p) && (m_in[p] == '/' || (special() && m_in[p] == '\\'))) {
    const std::size_t q = p + 1;
    // Extra slashes are skipped for special schemes, so "///h" still names the host "h"; for other
    // schemes the third slash starts the path.
    if (special() && (at(q) == '/' || at(q) == '\\')) return authority(skip_slashes(q + 1));
    if (!special() && !at_end(q) && m_in[q] == '/') return authority(q + 1);
    copy_base_authority();
    m_url.m_path_begin = size();
    return path(q);
  }
  // A value means the parse has ended, successfully or not. Otherwise the href now holds the
  // base's full path, whose last segment must go before the input's segments are added.
  if (const auto done = continue_from_base(p)) return *done;
  shorten_path();
  return path(p);
}

bool Parser::authority(std::size_t p) {
  // One pass to the end of the authority, noting the last '@' and whether a ':'
  // or '[' follows it (only then the host and port need splitting).
  const std::uint8_t stop = special() ? AUTHORITY_STOP_SPECIAL : AUTHORITY_STOP;
  std::size_t end = p;
  std::size_t at_sign = std::string_view::npos;
  bool port_or_bracket = false;
  while (end < m_in.size()) {
    const std::uint8_t flags = AUTHORITY_TABLE[static_cast<unsigned char>(m_in[end])];
    if (flags != 0) {
      if ((flags & stop) != 0) break;
      // The last '@' ends the credentials: in "u@v@h" the username is "u@v" and the host "h".
      // Colons seen before it belong to the credentials, so the flag starts over.
      if ((flags & AUTHORITY_AT) != 0) {
        at_sign = end;
        port_or_bracket = false;
      }
      port_or_bracket = port_or_bracket || (flags & AUTHORITY_COLON_OR_BRACKET) != 0;
    }
    ++end;
  }
  std::string& href = m_url.m_href;
  begin_authority();
  std::size_t host_begin = p;
  if (at_sign != std::string_view::npos) {
    if (at_sign + 1 == end) return false;  // credentials without a host
    const std::string_view userinfo = m_in.substr(p, at_sign - p);
    // The first ':' splits the credentials, and later ones belong to the password: "u:a:b" has the
    // password "a:b". An empty password loses its ':'.
    const std::size_t colon = userinfo.find(':');
    append_percent_encoded(href, userinfo.substr(0, colon), EncodeSet::userinfo);
    m_url.m_username_end = size();
    if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
      href += ':';
      append_percent_encoded(href, userinfo.substr(colon + 1), EncodeSet::userinfo);
    }
    if (size() != m_url.m_username_begin) href += '@';
    host_begin = at_sign + 1;
  }
  return host_and_port(host_begin, end, port_or_bracket);
}

bool Parser::host_and_port(std::size_t begin, std::size_t end, bool port_or_bracket) {
  std::string& href = m_url.m_href;
  m_url.m_host_begin = size();
  std::size_t colon = std::string_view::npos;
  bool inside_brackets = false;
  // Colons inside brackets belong to an IPv6 address: in "[::1]:80" the one that counts is at
  // index 5. Without a ':' or '[' the loop does not run.
  for (std::size_t i = begin; port_or_bracket && i < end; ++i) {
    const char c = m_in[i];
    if (c == '[') {
      inside_brackets = true;
    } else if (c == ']') {
      inside_brackets = false;
    } else if (c == ':' && !inside_brackets) {
      colon = i;
      break;
    }
  }
  const std::size_t host_end = colon == std::string_view::npos ? end : colon;
  if (host_end == begin && (colon != std::string_view::npos || special())) return false;
  HostKind kind = HostKind::none;
  if (!append_host(href, m_in.substr(begin, host_end - begin), special() ? HostMode::special : HostMode::opaque,
                   kind)) {
    return false;
  }
  m_url.m_host_kind = kind;
  // The host's end is also where a port's ':' would go, so m_port_begin is right whether or not a
  // port follows.
  m_url.m_host_end = m_url.m_port_begin = size();
  if (colon != std::string_view::npos) {
    std::uint32_t value = 0;
    for (std::size_t i = colon + 1; i < end; ++i) {
      if (!is_digit(m_in[i])) return false;
      value = value * 10 + static_cast<std::uint32_t>(m_in[i] - '0');
      // Checking after every digit keeps value from wrapping, since it never exceeds 65535 * 10 +
      // 9. Leading zeros are accepted: "00080" is 80.
      if (value > 65535) return false;
    }
    if (colon + 1 < end && value != default_port(m_url.m_scheme_type)) {
      href += ':';
      href += std::to_string(value);
      m_url.m_port = static_cast<std::uint16_t>(value);
    }
  }
  return path_start(end);
}

bool Parser::path_start(std::size_t p) {
  m_url.m_path_begin = size();
  if (special()) {
    if (!at_end(p) && (m_in[p] == '/' || m_in[p] == '\\')) return path(p + 1);
    return path(p);
  }
  if (at_end(p)) {
    m_url.m_search_begin = size();
    return finish();
  }
  if (m_in[p] == '?') return query(p + 1);
  if (m_in[p] == '#') {
    m_url.m_search_begin = size();
    return fragment(p + 1);
  }
  return path(m_in[p] == '/' ? p + 1 : p);
}

// p is the first byte after a segment's leading slash. Each round writes that slash itself, so
// callers skip the one in the input.
bool Parser::path(std::size_t p) {
  std::string& href = m_url.m_href;
  const bool is_special_url = special();
  const std::uint8_t stop = is_special_url ? PATH_STOP_SPECIAL : PATH_STOP;
  const std::size_t n = m_in.size();
  while (true) {
    // Copy the segment, percent-encoded, in one pass; dot segments and drive
    // letters are rare and are undone below.
    const std::size_t segment_out = href.size();
    href += '/';
    std::size_t end = p;
    // run marks the start of bytes that are read but not yet copied. They are appended in one
    // piece before an escape or at the segment's end.
    std::size_t run = p;
    while (end < n) {
      const auto c = static_cast<unsigned char>(m_in[end]);
      const std::uint8_t flags = PATH_TABLE[c];
      if ((flags & (stop | PATH_ENCODE)) == 0) {
        ++end;
        continue;
      }
      // Delimiters are tested before escaping, so a byte with both flags ends the segment.
      if ((flags & stop) != 0) break;
      href.append(m_in.data() + run, end - run);
      append_escaped(href, c);
      run = ++end;
    }
    href.append(m_in.data() + run, end - run);
    // The segment is a view of the input, so the dot checks see the original spelling and not the
    // escaped output.
    const std::string_view segment = m_in.substr(p, end - p);
    const bool slash = end < n && (m_in[end] == '/' || (is_special_url && m_in[end] == '\\'));
    if (segment.size() <= 6 && (segment.starts_with('.') || segment.starts_with('%'))) {
      if (is_double_dot(segment)) {
        // For "/a/b/../c" this cuts "/a/b/.." to "/a/b", shorten_path() leaves "/a", and the next
        // round adds "/c". When ".." comes last, the extra slash gives "/a/".
        href.resize(segment_out);
        shorten_path();
        if (!slash) href += '/';
      } else if (is_single_dot(segment)) {
        href.resize(segment_out);
        if (!slash) href += '/';
      }
    } else if (segment.size() == 2 && is_file() && segment_out == m_url.m_path_begin &&
               is_windows_drive_letter(segment)) {
      // segment_out is the index of '/', so + 1 is the letter and + 2 the ':' or '|'. Only the
      // first segment qualifies: "/C|" becomes "/C:", but "/x/C|" stays.
      href[segment_out + 2] = ':';
    }
    p = slash ? end + 1 : end;
    if (!slash) break;
  }
  if (at_end(p)) {
    m_url.m_search_begin = size();
    return finish();
  }
  if (m_in[p] == '?') return query(p + 1);
  m_url.m_search_begin = size();
  return fragment(p + 1);
}

// The path is copied as one string without splitting it into segments, so "mailto:a/../b" keeps
// its dots.
bool Parser::opaque_path(std::size_t p) {
  std::string& href = m_url.m_href;
  m_url.m_opaque_path = true;
  m_url.m_path_begin = size();
  const std::size_t n = m_in.size();
  std::size_t end = p;
  while (end < n && m_in[end] != '?' && m_in[end] != '#') ++end;
  // A space right before the query or fragment is encoded, so that the path
  // keeps it when the query or fragment is later removed.
  const bool trailing_space = end < n && end > p && m_in[end - 1] == ' ';
  // The last space is held back here and written as "%20" below: "foo:a ?q" becomes "foo:a%20?q".
  append_percent_encoded(href, m_in.substr(p, end - p - (trailing_space ? 1 : 0)), EncodeSet::c0_control);
  if (trailing_space) href += "%20";
  if (end == n) {
    m_url.m_search_begin = size();
    return finish();
  }
  if (m_in[end] == '?') return query(end + 1);
  m_url.m_search_begin = size();
  return fragment(end + 1);
}

bool Parser::query(std::size_t p) {
  std::string& href = m_url.m_href;
  m_url.m_search_begin = size();
  href += '?';
  std::size_t end = m_in.find('#', p);
  if (end == std::string_view::npos) end = m_in.size();
  append_percent_encoded(href, m_in.substr(p, end - p), special() ? EncodeSet::special_query : EncodeSet::query);
  if (end < m_in.size()) return fragment(end + 1);
  return finish();
}

bool Parser::fragment(std::size_t p) {
  m_url.m_hash_begin = size();
  // Tells finish() to leave m_hash_begin alone instead of moving it to the end of the href.
  m_has_fragment = true;
  m_url.m_href += '#';
  append_percent_encoded(m_url.m_href, m_in.substr(std::min(p, m_in.size())), EncodeSet::fragment);
  return finish();
}

// Takes the base's host and path. When the input ends there or goes on with a
// query or fragment, the parse ends here with its result; otherwise nullopt,
// and the caller goes on with the path.
std::optional<bool> Parser::continue_from_base(std::size_t p) {
  copy_base_authority();
  copy_base_path();
  // An empty reference keeps the base's query but not its fragment, "#x" keeps the query and "?x"
  // replaces it.
  if (at_end(p)) {
    m_url.m_search_begin = size();
    copy_base_query();
    return finish();
  }
  if (m_in[p] == '?') return query(p + 1);
  if (m_in[p] == '#') {
    m_url.m_search_begin = size();
    copy_base_query();
    return fragment(p + 1);
  }
  return std::nullopt;
}

// Two slashes introduce a host, one slash a path from the root, and anything else is relative to a
// file base or starts a new path. Backslashes count as slashes throughout.
bool Parser::file(std::size_t p) {
  const bool base_is_file = m_base != nullptr && m_base->m_scheme_type == SchemeType::file;
  if (!at_end(p) && (m_in[p] == '/' || m_in[p] == '\\')) {
    const std::size_t q = p + 1;
    if (!at_end(q) && (m_in[q] == '/' || m_in[q] == '\\')) return file_host(q + 1);
    if (base_is_file) {
      copy_base_authority();
      m_url.m_path_begin = size();
      // Keep the base's drive letter unless the input brings its own.
      const std::string_view base_path(m_base->m_href.data() + m_base->m_path_begin,
                                       m_base->m_search_begin - m_base->m_path_begin);
      if (!starts_with_windows_drive_letter(q) && base_path.size() >= 3 &&
          is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
          (base_path.size() == 3 || base_path[3] == '/')) {
        m_url.m_href.append(base_path.substr(0, 3));
      }
    } else {
      begin_authority();
      set_empty_host();
      m_url.m_path_begin = size();
    }
    return path(q);
  }
  if (base_is_file) {
    if (const auto done = continue_from_base(p)) return *done;
    // An input with its own drive letter drops the base's path entirely. A bare "D:/x" does not
    // get here, as run() takes "D" for a scheme; "D|/x" and "file:D:/x" do.
    if (starts_with_windows_drive_letter(p)) {
      m_url.m_href.resize(m_url.m_path_begin);
    } else {
      shorten_path();
    }
    return path(p);
  }
  begin_authority();
  set_empty_host();
  m_url.m_path_begin = size();
  return path(p);
}

// File URLs have no credentials or port, so everything up to the next delimiter goes to
// append_host() as the host.
bool Parser::file_host(std::size_t p) {
  std::string& href = m_url.m_href;
  std::size_t end = p;
  while (end < m_in.size()) {
    const char c = m_in[end];
    if (c == '/' || c == '\\' || c == '?' || c == '#') break;
    ++end;
  }
  const std::string_view host = m_in.substr(p, end - p);
  begin_authority();
  if (is_windows_drive_letter(host)) {
    // "file://C:/x": the drive letter is the first path segment, not a host.
    set_empty_host();
    m_url.m_path_begin = size();
    return path(p);
  }
  // Records m_host_begin for both cases; a host that follows replaces only the kind and the end
  // offsets.
  set_empty_host();
  if (!host.empty()) {
    HostKind kind = HostKind::none;
    if (!append_host(href, host, HostMode::special, kind)) return false;
    if (std::string_view(href).substr(m_url.m_host_begin) == "localhost") {
      href.resize(m_url.m_host_begin);
      kind = HostKind::empty;
    }
    m_url.m_host_kind = kind;
    m_url.m_host_end = m_url.m_port_begin = size();
  }
  return path_start(end);
}

bool Parser::finish() {
  std::string& href = m_url.m_href;
  if (!m_has_fragment) m_url.m_hash_begin = size();
  // A path starting with an empty segment would read as a host: "/." keeps it a path.
  if (m_url.m_host_kind == HostKind::none && !m_url.m_opaque_path && size() - m_url.m_path_begin >= 2 &&
      href[m_url.m_path_begin] == '/' && href[m_url.m_path_begin + 1] == '/') {
    href.insert(m_url.m_path_begin, "/.");
    m_url.m_path_begin += 2;
    m_url.m_search_begin += 2;
    m_url.m_hash_begin += 2;
  }
  // Offsets are 32 bits wide, so a longer href could not be described by them and the parse fails.
  return href.size() <= std::numeric_limits<std::uint32_t>::max();
}

void Parser::copy_base_authority() {
  const Url& base = *m_base;
  // Returning here also leaves out a "/." that the base has before its path; finish() inserts a
  // new one if the resulting path needs it.
  if (base.m_host_kind == HostKind::none) {
    set_no_host();
    return;
  }
  // The scheme is the base's, so every offset up to the path carries over.
  m_url.m_href.append(base.m_href, base.m_scheme_end + 1, base.m_path_begin - (base.m_scheme_end + 1));
  m_url.m_username_begin = base.m_username_begin;
  m_url.m_username_end = base.m_username_end;
  m_url.m_host_begin = base.m_host_begin;
  m_url.m_host_end = base.m_host_end;
  m_url.m_port_begin = base.m_port_begin;
  m_url.m_port = base.m_port;
  m_url.m_host_kind = base.m_host_kind;
}

void Parser::copy_base_path() {
  // Taken from the current size, not from the base, whose path may sit two bytes further on behind
  // a "/.".
  m_url.m_path_begin = size();
  m_url.m_href.append(m_base->m_href, m_base->m_path_begin, m_base->m_search_begin - m_base->m_path_begin);
}

void Parser::copy_base_query() {
  m_url.m_href.append(m_base->m_href, m_base->m_search_begin, m_base->m_hash_begin - m_base->m_search_begin);
}

void Parser::set_no_host() {
  // With all offsets equal, the getters for username, password and hostname yield empty views.
  m_url.m_username_begin = m_url.m_username_end = m_url.m_host_begin = m_url.m_host_end = m_url.m_port_begin = size();
  m_url.m_host_kind = HostKind::none;
}

void Parser::begin_authority() {
  m_url.m_href += "//";
  m_url.m_username_begin = m_url.m_username_end = size();
}

void Parser::set_empty_host() {
  m_url.m_host_begin = m_url.m_host_end = m_url.m_port_begin = size();
  m_url.m_host_kind = HostKind::empty;
}

void Parser::shorten_path() {
  std::string& href = m_url.m_href;
  const std::string_view path(href.data() + m_url.m_path_begin, size() - m_url.m_path_begin);
  if (path.empty()) return;
  // A lone drive letter of a file URL stays: "file:///C:/.." is "file:///C:/".
  if (is_file() && path.size() == 3 && is_normalized_windows_drive_letter(path.substr(1))) return;
  // "/a/b" becomes "/a", and "/a" becomes empty. A non-empty path starts with '/', so rfind
  // succeeds, and searching only the path keeps the cut out of the authority.
  href.resize(m_url.m_path_begin + path.rfind('/'));
}

std::size_t Parser::skip_slashes(std::size_t p) const {
  while (p < m_in.size() && (m_in[p] == '/' || m_in[p] == '\\')) ++p;
  return p;
}

bool Parser::starts_with_windows_drive_letter(std::size_t p) const {
  // The two bytes must form a whole segment: "C|/x" and "C|" count, "C|x" does not.
  if (m_in.size() < p + 2 || !is_windows_drive_letter(m_in.substr(p, 2))) return false;
  if (m_in.size() == p + 2) return true;
  const char c = m_in[p + 2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

}  // namespace shellkit::url
