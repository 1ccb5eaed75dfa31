#include "shellkit/services/updater.h"

#include "shellkit/url/url.h"

namespace shellkit::services {

Status Updater::on_build(App& app) {
  const auto& plugins = app.settings().plugins;
  const auto it = plugins.find("updater");
  if (it == plugins.end()) {
    return {};
  }
  try {
    m_endpoints = it->at("endpoints").get<std::vector<std::string>>();
    m_pubkey = it->at("pubkey").get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("malformed updater settings: ") + e.what());
  }
  for (const auto& endpoint : m_endpoints) {
    const auto url = url::Url::parse(endpoint);
    if (!url || url->scheme() != "https") {
      return std::unexpected("updater endpoint is not an https URL: " + endpoint);
    }
  }
  return {};
}

}  // namespace shellkit::services
