/*
 * Gathers the caller's registrations in one value, which build moves into App::create along with
 * the framework's own operation tables. Build therefore comes last, after every registration.
 */
#include "shellkit/builder/app_builder.h"

#include "shellkit/operations/catalog.h"

namespace shellkit {

AppBuilder& AppBuilder::operations(std::span<const Operation> table) {
  m_parts.operation_tables.push_back(table);
  return *this;
}

AppBuilder& AppBuilder::add_service(std::unique_ptr<Service> service) {
  m_parts.services.push_back(std::move(service));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  // A second call replaces the earlier hook, as with the two event handlers below; operation
  // tables and services accumulate instead.
  m_parts.setup = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::on_menu_event(MenuEventHandler handler) {
  m_parts.menu_handler = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
  m_parts.window_handler = std::move(handler);
  return *this;
}

std::expected<AppHandle, std::string> AppBuilder::build(Settings settings, std::unique_ptr<Backend> backend) {
  return App::create(std::move(settings), std::move(backend), std::move(m_parts), operations::framework_tables());
}

}  // namespace shellkit
