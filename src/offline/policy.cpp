/*
 * Holds the rules for where a window may go and which addresses count as the web app's own pages.
 * The process marker and the navigation rule are each made on first use and then kept, so the rule
 * admits the data: URLs that carry this process's marker. navigation_is_allowed asks the kept
 * rule, while is_app_document compares hosts itself and is the narrower test.
 */
#include "src/offline/policy.h"

#include "shellkit/support/random_hex.h"

namespace kestrune::offline {

const std::string& offline_mark() {
  // A function-local static is initialised exactly once, even when threads
  // race to the first call.
  static const std::string mark = shellkit::random_hex(16);
  return mark;
}

const std::string& full_offline_marker() {
  static const std::string marker = std::string(offline_marker_prefix) + offline_mark();
  return marker;
}

namespace {

bool is_production_host(std::optional<std::string_view> host, const Deployment& d) {
  // Whole-host comparison: a subdomain of a listed host does not match, nor does a URL without a
  // host.
  return host && (*host == d.production_host || *host == d.www_host || *host == d.preview_host);
}

}  // namespace

bool is_development_loopback(const shellkit::url::Url& url, const Deployment& d) {
  if (!d.dev_origin_admitted) {
    return false;
  }
  const auto origin = shellkit::url::Url::parse(d.dev_origin);
  const auto host = url.host_text();
  // Scheme and port must both match: with an origin of http on port 3000, https on 3000 and http
  // on 3001 are both refused.
  return origin && host && (*host == d.loopback_name || *host == d.loopback_address) &&
         url.scheme() == origin->scheme() && url.port_number() == origin->port_number();
}

shellkit::NavigationRule navigation_rule_for(const Deployment& d) {
  const std::vector<std::string> app_hosts = {d.production_host, d.www_host, d.preview_host};
  // A copy, so that the sign-in host joins the https list without also being admitted over http.
  std::vector<std::string> secure_hosts = app_hosts;
  secure_hosts.push_back(d.signin_host);
  shellkit::NavigationRule rule{{
      {"about", {}, {}, std::nullopt},
      {"data", {}, full_offline_marker(), std::nullopt},
      {"http", app_hosts, {}, std::nullopt},
      {"https", std::move(secure_hosts), {}, std::nullopt},
  }};
  // A development origin that does not parse adds no entry; the other entries stand.
  const auto origin = shellkit::url::Url::parse(d.dev_origin);
  if (d.dev_origin_admitted && origin) {
    // Its own port only: the explicit one, or its scheme's default.
    const auto port = origin->port_number() ? origin->port_number()
                                            : std::optional<std::uint16_t>(origin->scheme() == "https" ? 443 : 80);
    rule.allowed.push_back({std::string(origin->scheme()), {d.loopback_name, d.loopback_address}, {}, port});
  }
  return rule;
}

const shellkit::NavigationRule& navigation_rule() {
  static const shellkit::NavigationRule rule = navigation_rule_for(deployment());
  return rule;
}

bool navigation_is_allowed(const shellkit::url::Url& url) { return navigation_rule().allows(url); }

bool is_app_document(const shellkit::url::Url& url, const Deployment& d) {
  const auto scheme = url.scheme();
  // The sign-in host is left out: a window may visit it, but document_started does not record it
  // as the page to reload after a crash.
  return ((scheme == "https" || scheme == "http") && is_production_host(url.host_text(), d)) ||
         is_development_loopback(url, d);
}

}  // namespace kestrune::offline
