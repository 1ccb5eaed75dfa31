#pragma once
// WHATWG URL Standard parser and serializer.
//
// Thread-safety: parsing is pure; a Url is an immutable value and may be shared
// between threads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shellkit::url {

// Which scheme a URL has, for the parser's special-scheme rules (see scheme.h).
enum class SchemeType : std::uint8_t;

enum class HostKind : std::uint8_t {
  none,    // no host at all (e.g. "mailto:x", "about:blank")
  domain,  // an ASCII domain after domain-to-ASCII
  ipv4,
  ipv6,    // serialized with brackets
  opaque,  // the host of a non-special URL
  empty,   // the empty host ("file:///x", "foo://")
};

class Url {
 public:
  // Parses input against an optional base URL. Never throws; any byte string
  // (invalid UTF-8, NUL bytes, very long input) yields a URL or nullopt.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
  static std::optional<Url> parse(std::string_view input, std::string_view base);

  // The serialization ("href").
  const std::string& href() const { return m_href; }

  // Scheme without ":" (always lower case), e.g. "https".
  std::string_view scheme() const;
  // Web-platform getters, each exactly as the URL interface of the Standard
  // returns it ("https:", "8080", "?q", "#f", ...).
  std::string_view protocol() const;
  std::string_view username() const;
  std::string_view password() const;
  std::string_view host() const;      // hostname plus ":" port when there is a port
  std::string_view hostname() const;  // serialized host ("[::1]" for IPv6), empty when none
  std::string_view port() const;      // empty when none or default
  std::string_view pathname() const;
  std::string_view search() const;  // "" or "?..."
  std::string_view hash() const;    // "" or "#..."
  std::string origin() const;       // ASCII serialization, "null" for opaque origins

  HostKind host_kind() const { return m_host_kind; }
  // The serialized host, or nullopt when the URL has no host (HostKind::none).
  std::optional<std::string_view> host_text() const;
  std::optional<std::uint16_t> port_number() const;
  bool has_opaque_path() const { return m_opaque_path; }
  bool is_special() const;

  friend bool operator==(const Url& a, const Url& b) { return a.m_href == b.m_href; }

 private:
  Url() = default;
  friend class Parser;

  // The serialization plus component offsets into it, in the order they appear.
  std::string m_href;
  std::uint32_t m_scheme_end = 0;  // index of ':' after the scheme
  std::uint32_t m_username_begin = 0;
  std::uint32_t m_username_end = 0;
  std::uint32_t m_host_begin = 0;
  std::uint32_t m_host_end = 0;
  std::uint32_t m_port_begin = 0;    // index of ':' before the port, == m_host_end when none
  std::uint32_t m_path_begin = 0;    // after the "/." that keeps a path from reading as a host
  std::uint32_t m_search_begin = 0;  // index of '?' or of the end of the path
  std::uint32_t m_hash_begin = 0;    // index of '#' or m_href.size()
  std::optional<std::uint16_t> m_port;
  SchemeType m_scheme_type{};
  HostKind m_host_kind = HostKind::none;
  bool m_opaque_path = false;
};

// Domain to ASCII with the flags of the URL Standard (UTS #46 non-transitional,
// CheckHyphens=false, CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=be_strict,
// VerifyDnsLength=be_strict). nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

// Host parsing as the URL Standard defines it (for toascii.json-style cases);
// returns the serialized host or nullopt on failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque = false);

}  // namespace shellkit::url
