#pragma once
// The builder of an application: the caller's registrations, then the
// application itself (App::create) with the framework's own operations
// (operations/framework_page_api.h). It stands above both the application and the
// operations, which know nothing of each other's insides.

#include <expected>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "shellkit/app/app.h"

namespace shellkit {

class AppBuilder {
 public:
  template <typename T>
  AppBuilder& manage(std::shared_ptr<T> state) {
    m_parts.states.emplace(std::type_index(typeid(T)), std::move(state));
    m_registrations.emplace_back("state");
    return *this;
  }
  AppBuilder& invoke_handler(CommandHandler handler);
  AppBuilder& add_service(std::unique_ptr<Service> service);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& on_menu_event(MenuEventHandler handler);
  AppBuilder& on_window_event(WindowEventHandler handler);

  // The registrations in the order given: "state", "commands", "service:<name>",
  // "setup", "menu-events", "window-events".
  const std::vector<std::string>& registrations() const { return m_registrations; }

  std::expected<AppHandle, std::string> build(Settings settings, std::unique_ptr<Backend> backend);

 private:
  Registrations m_parts;
  std::vector<std::string> m_registrations;
};

}  // namespace shellkit
