/*
 * Turns a capability's JSON text into a Capability, or into an error string at the first thing
 * found wrong. read_capability passes each remote entry through parse_remote and looks each
 * permission up in the caller's table, collecting granted and denied operations apart; the denied
 * ones are subtracted last. local_scheme is left empty here, and while it is, is_local_page
 * matches no page.
 */
#include "shellkit/access/capability.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "shellkit/url/url.h"

namespace shellkit {
namespace {

using json = nlohmann::json;

bool is_deny(std::string_view identifier) {
  // Matches "deny-x" and "core:deny-x", but not "core:allow-deny-x", where no colon stands right
  // before "deny-".
  return identifier.starts_with("deny-") || identifier.find(":deny-") != std::string_view::npos;
}

std::expected<RemoteContext, std::string> parse_remote(const std::string& text) {
  auto url = url::Url::parse(text);
  if (!url || url->host_kind() == url::HostKind::none) {
    return std::unexpected("remote context is not an origin: " + text);
  }
  const auto path = url->pathname();
  if ((path != "/" && !path.empty()) || !url->search().empty() || !url->hash().empty() || !url->username().empty() ||
      !url->password().empty()) {
    return std::unexpected("remote context must be a bare origin: " + text);
  }
  return RemoteContext{std::string(url->scheme()), std::string(url->hostname()), std::string(url->port())};
}

}  // namespace

std::expected<Capability, std::string> read_capability(std::string_view json_text,
                                                       std::span<const Permission> permissions) {
  // With exceptions off, text that does not parse gives a discarded value, which the is_object()
  // test also turns away.
  const json doc = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) {
    return std::unexpected("capability is not a JSON object");
  }
  Capability cap;
  try {
    cap.identifier = doc.at("identifier").get<std::string>();
    cap.windows = doc.at("windows").get<std::vector<std::string>>();
    // The fallback serves only an absent key; a "local" that is not a boolean throws and ends in
    // the catch below.
    cap.local = doc.value("local", false);
    for (const auto& entry : doc.value("remote", json::array())) {
      auto remote = parse_remote(entry.get<std::string>());
      if (!remote) {
        return std::unexpected(remote.error());
      }
      cap.remote.push_back(std::move(*remote));
    }
    // Denials wait until every grant is in: with a deny entry listed before another that grants
    // the same operation, erasing at once would let the later entry put it back.
    std::vector<std::string_view> denied;
    for (const auto& entry : doc.at("permissions")) {
      std::string identifier;
      if (entry.is_string()) {
        identifier = entry.get<std::string>();
      } else {
        identifier = entry.at("identifier").get<std::string>();
        for (const auto& allow : entry.value("allow", json::array())) {
          cap.open_scope.push_back(allow.at("url").get<std::string>());
        }
      }
      const auto permission = std::ranges::find(permissions, identifier, &Permission::identifier);
      if (permission == permissions.end()) {
        return std::unexpected("unknown permission: " + identifier);
      }
      for (const auto op : permission->operations) {
        if (is_deny(identifier)) {
          denied.push_back(op);
        } else {
          cap.granted.emplace(op);
        }
      }
    }
    // A deny entry wins over any allow entry.
    for (const auto op : denied) {
      if (auto it = cap.granted.find(op); it != cap.granted.end()) {
        cap.granted.erase(it);
      }
    }
  } catch (const json::exception& e) {
    return std::unexpected(std::string("malformed capability: ") + e.what());
  }
  return cap;
}

}  // namespace shellkit
