#pragma once
// The builder of an application: the caller's registrations, then the
// application itself (App::create) with the framework's own operations
// (operations/catalog.h). It stands above both the application and the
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
    return *this;
  }
  // A table of the application's own page operations (operation.h), served
  // like the framework's; the rows outlive the application.
  AppBuilder& operations(std::span<const Operation> table);
  AppBuilder& add_service(std::unique_ptr<Service> service);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& on_menu_event(MenuEventHandler handler);
  AppBuilder& on_window_event(WindowEventHandler handler);

  std::expected<AppHandle, std::string> build(Settings settings, std::unique_ptr<Backend> backend);

 private:
  Registrations m_parts;
};

}  // namespace shellkit
