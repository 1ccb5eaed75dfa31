/*
 * Turns the host text of a URL into its serialized form and reports its kind. parse_host repairs
 * ill-formed UTF-8 and hands over to append_host, which tries brackets first, then opaque hosts,
 * and takes the rest as a domain that may prove to be IPv4. When append_host fails, out and kind
 * keep their earlier values.
 */
#include "shellkit/url/host.h"

#include "shellkit/url/idna.h"
#include "shellkit/url/ipv4.h"
#include "shellkit/url/ipv6.h"
#include "shellkit/url/percent_encoding.h"
#include "shellkit/url/utf8.h"

namespace shellkit::url {

bool append_host(std::string& out, std::string_view input, HostMode mode, HostKind& kind) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return false;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return false;
    out += '[';
    append_ipv6(out, *address);
    out += ']';
    kind = HostKind::ipv6;
    return true;
  }
  if (mode == HostMode::opaque) {
    for (char c : input) {
      if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return false;
    }
    // '%' is neither forbidden above nor in this set, so escapes already in an opaque host pass
    // through unchanged.
    append_percent_encoded(out, input, EncodeSet::c0_control);
    kind = input.empty() ? HostKind::empty : HostKind::opaque;
    return true;
  }

  const std::size_t start = out.size();
  bool ok = false;
  if (input.find('%') == std::string_view::npos) {
    ok = append_domain_to_ascii(out, input, DomainRules::lenient);
  } else {
    // Percent-decoded bytes may be ill-formed UTF-8; they decode to U+FFFD, which
    // domain to ASCII refuses.
    const std::string decoded = percent_decode(input);
    ok = append_domain_to_ascii(out, decoded, DomainRules::lenient);
  }
  if (!ok) return false;

  const std::string_view ascii(out.data() + start, out.size() - start);
  // The test runs on the decoded and mapped text, so "%31" has become "1" by now and ends as
  // 0.0.0.1.
  if (ends_in_a_number(ascii)) {
    const auto address = parse_ipv4(ascii);
    // ascii views out's own buffer, so the address has to be parsed before the domain text is cut
    // off.
    out.resize(start);
    if (!address) return false;
    append_ipv4(out, *address);
    kind = HostKind::ipv4;
    return true;
  }
  kind = HostKind::domain;
  return true;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  std::string valid;
  if (!is_valid_utf8(input)) {
    valid = to_valid_utf8(input);
    input = valid;
  }
  std::string out;
  HostKind kind = HostKind::none;
  if (!append_host(out, input, is_opaque ? HostMode::opaque : HostMode::special, kind)) return std::nullopt;
  return out;
}

}  // namespace shellkit::url
