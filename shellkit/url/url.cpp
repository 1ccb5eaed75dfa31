/*
 * Cuts a URL's components out of its one stored serialization. The string_view getters subtract
 * offsets the parser recorded and return views into m_href, so they copy nothing and their results
 * last only as long as the Url does. origin() instead builds a new string, and for blob URLs
 * parses the path as a URL of its own.
 */
#include "shellkit/url/url.h"

#include "shellkit/url/scheme.h"
#include "shellkit/url/url_parser.h"

namespace shellkit::url {

std::optional<Url> Url::parse(std::string_view input, const Url* base) { return Parser::parse(input, base); }

// A base that does not parse fails the call, even when input is absolute and would not need it.
std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
  const auto base_url = Parser::parse(base, nullptr);
  if (!base_url) return std::nullopt;
  return Parser::parse(input, &*base_url);
}

std::string_view Url::scheme() const { return std::string_view(m_href).substr(0, m_scheme_end); }

std::string_view Url::protocol() const { return std::string_view(m_href).substr(0, m_scheme_end + 1); }

std::string_view Url::username() const {
  return std::string_view(m_href).substr(m_username_begin, m_username_end - m_username_begin);
}

std::string_view Url::password() const {
  // Present when a ':' follows the username inside the credentials.
  if (m_username_end >= m_host_begin || m_href[m_username_end] != ':') return {};
  return std::string_view(m_href).substr(m_username_end + 1, m_host_begin - 1 - (m_username_end + 1));
}

std::string_view Url::host() const {
  // "foo:/.//x" has no host, yet m_path_begin lies past the "/.", so without this test the result
  // would be "/.".
  if (m_host_kind == HostKind::none) return {};
  return std::string_view(m_href).substr(m_host_begin, m_path_begin - m_host_begin);
}

std::string_view Url::hostname() const {
  return std::string_view(m_href).substr(m_host_begin, m_host_end - m_host_begin);
}

std::string_view Url::port() const {
  if (!m_port) return {};
  return std::string_view(m_href).substr(m_port_begin + 1, m_path_begin - (m_port_begin + 1));
}

std::string_view Url::pathname() const {
  return std::string_view(m_href).substr(m_path_begin, m_search_begin - m_path_begin);
}

std::string_view Url::search() const {
  // A lone "?" reads as empty here although href() keeps it.
  if (m_hash_begin - m_search_begin <= 1) return {};
  return std::string_view(m_href).substr(m_search_begin, m_hash_begin - m_search_begin);
}

std::string_view Url::hash() const {
  if (m_href.size() - m_hash_begin <= 1) return {};
  return std::string_view(m_href).substr(m_hash_begin);
}

std::string Url::origin() const {
  switch (m_scheme_type) {
    case SchemeType::http:
    case SchemeType::https:
    case SchemeType::ws:
    case SchemeType::wss:
    case SchemeType::ftp: {
      std::string origin(protocol());
      origin += "//";
      origin += host();
      return origin;
    }
    case SchemeType::file: return "null";
    case SchemeType::other: break;
  }
  if (scheme() == "blob") {
    // A blob URL's origin is that of the URL it wraps, for http(s) only.
    const auto inner = Url::parse(pathname());
    if (inner && (inner->m_scheme_type == SchemeType::http || inner->m_scheme_type == SchemeType::https)) {
      return inner->origin();
    }
  }
  return "null";
}

std::optional<std::string_view> Url::host_text() const {
  if (m_host_kind == HostKind::none) return std::nullopt;
  return hostname();
}

std::optional<std::uint16_t> Url::port_number() const { return m_port; }

bool Url::is_special() const { return shellkit::url::is_special(m_scheme_type); }

}  // namespace shellkit::url
