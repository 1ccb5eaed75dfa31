#include "shellkit/operations/framework_page_api.h"

#include <stdexcept>

#include "shellkit/app/app.h"
#include "shellkit/operations/catalog.h"
#include "shellkit/operations/document_budget.h"
#include "shellkit/operations/groups.h"

namespace shellkit::operations {

std::span<const std::span<const Operation>> FrameworkPageApi::tables() const { return framework_tables(); }

void FrameworkPageApi::document_gone(App& app, Backend& backend, WindowId window) {
  forget_window_resources(app, backend, window);
}

bool FrameworkPageApi::menu_item_chosen(App& app, std::string_view native_id) {
  return page_menu_item_chosen(app, native_id);
}

Status FrameworkPageApi::set_menu(App& app, Backend& backend, const Menu& menu) {
  return install_default_menu(app, backend, menu);
}

PageResources& page_resources(App& app) {
  // The framework's groups are served only from the tables of the
  // framework's page API, so an application whose page API is another one
  // never reaches here.
  auto* api = dynamic_cast<FrameworkPageApi*>(&app.page_api());
  if (api == nullptr) {
    throw std::logic_error("the application was built without the framework's page API");
  }
  return api->resources();
}

std::expected<void, std::string> room_for_texts(const PageCall& call, std::size_t more, std::size_t longest) {
  if (longest > max_text_bytes) {
    return std::unexpected(std::string(one_text_refusal));
  }
  const WindowId window = call.call.window.id();
  return page_resources(call.app).table.room_for(owner_of(call), Holding::text_bytes, more,
                                                 call.app.event_bus().page_listener_bytes(window));
}

}  // namespace shellkit::operations
