/*
 * Decides which addresses a window may open and which count as documents of the web app. The
 * navigation rule is built from the deployment's hosts on first use and shared from then on. The
 * app hosts are listed both in host_is_app and in that rule, so a new one has to be added in both
 * places.
 */
#include "src/offline/policy.h"

#include "shellkit/support/random_hex.h"
#include "src/settings.h"

namespace kestrune::offline {

const std::string& offline_mark() {
  // A function-local static is initialised exactly once, even when threads
  // race to the first call.
  static const std::string mark = shellkit::random_hex(16);
  return mark;
}

const std::string& full_offline_marker() {
  // The prefix has 11 characters and the mark 32, so the marker has 43.
  static const std::string marker = std::string(offline_marker_prefix) + offline_mark();
  return marker;
}

bool host_is_app(std::optional<std::string_view> host) {
  if (!host) {
    return false;
  }
  const auto& d = deployment();
  // Whole hosts are compared, so a subdomain of a listed host does not match.
  return *host == d.production_host || *host == d.www_host || *host == d.preview_host || *host == d.loopback_name ||
         *host == d.loopback_address;
}

const shellkit::NavigationRule& navigation_rule() {
  static const shellkit::NavigationRule rule = [] {
    const auto& d = deployment();
    const std::vector<std::string> app_hosts = {d.production_host, d.www_host, d.preview_host, d.loopback_name,
                                                d.loopback_address};
    std::vector<std::string> secure_hosts = app_hosts;
    // Added to the copy only, which keeps the sign-in host out of the http entry below.
    secure_hosts.push_back(d.signin_host);
    return shellkit::NavigationRule{{
        {"about", {}, {}},
        {"data", {}, full_offline_marker()},
        {"http", app_hosts, {}},
        {"https", std::move(secure_hosts), {}},
    }};
  }();
  return rule;
}

bool navigation_is_allowed(const shellkit::url::Url& url) { return navigation_rule().allows(url); }

bool is_app_document(const shellkit::url::Url& url) {
  const auto scheme = url.scheme();
  return (scheme == "https" || scheme == "http") && host_is_app(url.host_text());
}

}  // namespace kestrune::offline
