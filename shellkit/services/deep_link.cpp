#include "shellkit/services/deep_link.h"

#include <span>

#include "shellkit/services/deep_link_arguments.h"
#include "shellkit/services/process_arguments.h"

namespace shellkit::services {

DeepLink::DeepLink(Config config) : m_config(std::move(config)) {}

Status DeepLink::on_build(App& app) {
  const auto& service_settings = app.settings().service_settings;
  const auto it = service_settings.find("deep-link");
  if (it == service_settings.end()) {
    return {};
  }
  try {
    m_schemes = it->at("desktop").at("schemes").get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("malformed deep-link settings: ") + e.what());
  }
  return {};
}

void DeepLink::on_started(const AppHandle& app) {
  const auto arguments = m_config.launch_arguments ? *m_config.launch_arguments : process_arguments();
  launched(*app, arguments);
}

void DeepLink::launched(App& app, const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    return;
  }
  auto urls = deep_link_urls(std::span(arguments).subspan(1), m_schemes);
  if (urls.empty()) {
    return;  // a launch without deep links leaves the current list alone
  }
  // The list changes and goes out on the UI thread, so launches handed over
  // from different threads reach the pages in the order the list took them.
  std::weak_ptr<App> weak = app.weak_from_this();
  app.post([this, weak, urls = std::move(urls)]() mutable {
    const auto handle = weak.lock();
    if (!handle) {
      return;  // the application, and this service with it, is gone
    }
    const nlohmann::json payload = urls;
    {
      std::lock_guard lock(m_mutex);
      m_current = std::move(urls);
    }
    handle->emit(deep_link_event, payload);
  });
}

std::optional<std::vector<std::string>> DeepLink::current() const {
  std::lock_guard lock(m_mutex);
  return m_current;
}

std::span<const Operation> DeepLink::table() {
  static const Operation table[] = {
      operation("deep_link.get_current", "deep-link:allow-get-current",
                [](const PageCall& c) {
                  const auto* service = c.app.service<DeepLink>();
                  const auto urls = service != nullptr ? service->current() : std::nullopt;
                  c.responder().resolve(urls ? nlohmann::json(*urls) : nlohmann::json(nullptr));
                }),
  };
  return table;
}

}  // namespace shellkit::services
