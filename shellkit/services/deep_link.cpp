#include "shellkit/services/deep_link.h"

namespace shellkit::services {

Status DeepLink::on_build(App& app) {
  const auto& plugins = app.settings().plugins;
  const auto it = plugins.find("deep-link");
  if (it == plugins.end()) {
    return {};
  }
  try {
    m_schemes = it->at("desktop").at("schemes").get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("malformed deep-link settings: ") + e.what());
  }
  return {};
}

std::optional<std::vector<std::string>> DeepLink::current() const {
  std::lock_guard lock(m_mutex);
  return m_current;
}

bool DeepLink::serve(const AppHandle&, const Invocation& call) {
  if (call.command != "deep_link.get_current") {
    return false;
  }
  const auto urls = current();
  call.responder.resolve(urls ? nlohmann::json(*urls) : nlohmann::json(nullptr));
  return true;
}

}  // namespace shellkit::services
