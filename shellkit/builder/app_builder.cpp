#include "shellkit/builder/app_builder.h"

#include "shellkit/operations/framework_page_api.h"

namespace shellkit {

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  m_parts.command_handler = std::move(handler);
  m_registrations.emplace_back("commands");
  return *this;
}

AppBuilder& AppBuilder::add_service(std::unique_ptr<Service> service) {
  m_registrations.push_back("service:" + std::string(service->name()));
  m_parts.services.push_back(std::move(service));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  m_parts.setup = std::move(hook);
  m_registrations.emplace_back("setup");
  return *this;
}

AppBuilder& AppBuilder::on_menu_event(MenuEventHandler handler) {
  m_parts.menu_handler = std::move(handler);
  m_registrations.emplace_back("menu-events");
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
  m_parts.window_handler = std::move(handler);
  m_registrations.emplace_back("window-events");
  return *this;
}

std::expected<AppHandle, std::string> AppBuilder::build(Settings settings, std::unique_ptr<Backend> backend) {
  return App::create(std::move(settings), std::move(backend), std::move(m_parts),
                     std::make_unique<operations::FrameworkPageApi>());
}

}  // namespace shellkit
