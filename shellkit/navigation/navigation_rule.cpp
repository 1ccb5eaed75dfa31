#include "shellkit/navigation/navigation_rule.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace shellkit {

using json = nlohmann::json;

namespace {

// The URL's port, its scheme's default when it names none.
std::optional<std::uint16_t> effective_port(const url::Url& target) {
  if (const auto port = target.port_number()) {
    return port;
  }
  const auto scheme = target.scheme();
  if (scheme == "http" || scheme == "ws") {
    return 80;
  }
  if (scheme == "https" || scheme == "wss") {
    return 443;
  }
  return std::nullopt;
}

}  // namespace

bool NavigationRule::allows(const url::Url& target) const {
  const auto scheme = target.scheme();
  const auto host = target.host_text();
  return std::ranges::any_of(allowed, [&](const Allow& entry) {
    if (entry.scheme != scheme) {
      return false;
    }
    if (!entry.hosts.empty() && (!host || std::ranges::find(entry.hosts, *host) == entry.hosts.end())) {
      return false;
    }
    if (entry.port && effective_port(target) != entry.port) {
      return false;
    }
    return entry.marker.empty() || target.href().find(entry.marker) != std::string::npos;
  });
}

std::string NavigationRule::to_json() const {
  json entries = json::array();
  for (const auto& entry : allowed) {
    entries.push_back(json{{"scheme", entry.scheme},
                           {"hosts", entry.hosts},
                           {"marker", entry.marker},
                           {"port", entry.port ? json(*entry.port) : json(nullptr)}});
  }
  return entries.dump();
}

std::optional<NavigationRule> NavigationRule::from_json(std::string_view text) {
  const json entries = json::parse(text, nullptr, false);
  if (!entries.is_array()) {
    return std::nullopt;
  }
  NavigationRule rule;
  for (const auto& entry : entries) {
    if (!entry.is_object()) {
      return std::nullopt;
    }
    const auto scheme = entry.find("scheme");
    const auto hosts = entry.find("hosts");
    const auto marker = entry.find("marker");
    if (scheme == entry.end() || !scheme->is_string() || hosts == entry.end() || !hosts->is_array() ||
        marker == entry.end() || !marker->is_string()) {
      return std::nullopt;
    }
    Allow allow{scheme->get<std::string>(), {}, marker->get<std::string>(), std::nullopt};
    if (const auto port = entry.find("port"); port != entry.end() && !port->is_null()) {
      if (!port->is_number_unsigned() || port->get<std::uint64_t>() > 65535) {
        return std::nullopt;
      }
      allow.port = static_cast<std::uint16_t>(port->get<std::uint64_t>());
    }
    for (const auto& host : *hosts) {
      if (!host.is_string()) {
        return std::nullopt;
      }
      allow.hosts.push_back(host.get<std::string>());
    }
    rule.allowed.push_back(std::move(allow));
  }
  return rule;
}

}  // namespace shellkit
