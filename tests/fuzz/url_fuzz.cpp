// libFuzzer target for the URL parser: arbitrary bytes as input, alone and against
// fixed bases; every URL produced must parse back to itself and its getters must
// add up to its href. Any violation aborts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shellkit/url/url.h"

namespace {

using shellkit::url::HostKind;
using shellkit::url::Url;

// Detail is cut to 2000 bytes, and the precision argument lets it come from a view that has no
// closing NUL. The abort is what libFuzzer records as a crash.
[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "url_fuzz: %s: %.*s\n", what, static_cast<int>(std::min<std::size_t>(detail.size(), 2000)),
               detail.data());
  std::abort();
}

// The href is exactly the getters put together.
void check_components(const Url& url) {
  const std::string& href = url.href();
  std::string expected(url.protocol());
  if (url.host_kind() != HostKind::none) {
    expected += "//";
    if (!url.username().empty() || !url.password().empty()) {
      expected += url.username();
      if (!url.password().empty()) expected.append(":").append(url.password());
      expected += '@';
    }
    expected += url.host();
  } else if (!url.has_opaque_path() && url.pathname().starts_with("//")) {
    // Without a host, a path such as "//a" would read back as a host after the scheme, so the href
    // carries "/." in front of it: "sc:/.//a" has the pathname "//a".
    expected += "/.";
  }
  expected += url.pathname();
  if (!href.starts_with(expected)) fail("href does not start with its components", href);
  std::string_view rest = std::string_view(href).substr(expected.size());
  if (!url.search().empty()) {
    if (!rest.starts_with(url.search())) fail("search out of place", href);
    rest.remove_prefix(url.search().size());
  } else if (rest.starts_with("?")) {
    // An empty query has an empty search getter but keeps its "?" in the href: "sc:/a?#f" leaves
    // "?#f" here. A lone "#" is allowed below for the same reason.
    rest.remove_prefix(1);
  }
  if (rest != url.hash() && !(url.hash().empty() && rest == "#")) fail("hash out of place", href);
  if (url.scheme().size() + 1 != url.protocol().size()) fail("scheme and protocol disagree", href);
  if (url.host_text().has_value() != (url.host_kind() != HostKind::none))
    fail("host_text and host_kind disagree", href);
  if (url.port_number().has_value() != !url.port().empty()) fail("port and port_number disagree", href);
  (void)url.origin();
}

// A refused input is a valid outcome. Parsing the href again needs no base, because an href is
// absolute even when the input was relative.
void check(const std::optional<Url>& url) {
  if (!url) return;
  check_components(*url);
  const auto again = Url::parse(url->href());
  if (!again) fail("href does not parse", url->href());
  if (again->href() != url->href()) fail("href is not stable", url->href() + "  ->  " + again->href());
}

// Both parses must use the same is_opaque, since special and opaque hosts follow different rules.
void check_host(const std::optional<std::string>& host, bool is_opaque) {
  if (!host) return;
  const auto again = shellkit::url::parse_host(*host, is_opaque);
  if (again != host) fail("host is not stable", *host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bases are parsed once and cover different resolving rules: credentials with a port, a file
  // drive letter, a plain path, and an opaque path, against which little more than a fragment
  // resolves.
  static const auto app_base =
      Url::parse("https://user:pw@kestrune.com:8443/dashboard/websites/acme-shop/inbox?tab=open#m42");
  static const auto file_base = Url::parse("file:///C:/Users/kestrune/index.html");
  static const auto path_base = Url::parse("sc:/a/b?q");
  static const auto opaque_base = Url::parse("sc:opaque?q#f");
  if (!app_base || !file_base || !path_base || !opaque_base) fail("a fixed base does not parse", "");

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(Url::parse(input));
  for (const auto* base : {&*app_base, &*file_base, &*path_base, &*opaque_base}) check(Url::parse(input, base));
  check_host(shellkit::url::parse_host(input), false);
  check_host(shellkit::url::parse_host(input, true), true);
  (void)shellkit::url::domain_to_ascii(input, true);
  return 0;
}
