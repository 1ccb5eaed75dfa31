#pragma once
// The basic URL parser of the URL Standard (without state override), writing the
// serialization directly into the result's href and recording component offsets.

#include <optional>
#include <string>
#include <string_view>

#include "shellkit/url/scheme.h"
#include "shellkit/url/url.h"

namespace shellkit::url {

class Parser {
 public:
  static std::optional<Url> parse(std::string_view input, const Url* base);

 private:
  Parser(std::string_view input, const Url* base);

  bool run();
  bool after_scheme(std::size_t colon);
  bool no_scheme();
  bool relative(std::size_t p);
  bool authority(std::size_t p);
  bool host_and_port(std::size_t begin, std::size_t end, bool port_or_bracket);
  bool path_start(std::size_t p);
  bool path(std::size_t p);
  bool opaque_path(std::size_t p);
  bool query(std::size_t p);
  bool fragment(std::size_t p);
  bool file(std::size_t p);
  bool file_host(std::size_t p);
  bool finish();
  std::optional<bool> continue_from_base(std::size_t p);

  // Components copied from the base URL.
  void copy_base_authority();
  void copy_base_path();
  void copy_base_query();
  void set_no_host();
  void begin_authority();
  void set_empty_host();

  void shorten_path();
  bool starts_with_windows_drive_letter(std::size_t p) const;
  // Past any run of '/' and '\' (special URLs treat both as slashes).
  std::size_t skip_slashes(std::size_t p) const;
  bool special() const { return is_special(m_url.m_scheme_type); }
  bool is_file() const { return m_url.m_scheme_type == SchemeType::file; }
  // The byte at p, or NUL past the end; only for comparing with a delimiter.
  char at(std::size_t p) const { return p < m_in.size() ? m_in[p] : '\0'; }
  bool at_end(std::size_t p) const { return p >= m_in.size(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(m_url.m_href.size()); }

  std::string_view m_in;
  const Url* m_base;
  Url m_url;
  bool m_has_fragment = false;
};

}  // namespace shellkit::url
