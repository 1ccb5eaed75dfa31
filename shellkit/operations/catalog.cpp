#include "shellkit/operations/catalog.h"

#include <algorithm>
#include <array>
#include <vector>

#include "shellkit/operations/groups.h"
#include "shellkit/services/deep_link.h"
#include "shellkit/services/opener.h"
#include "shellkit/services/os_info.h"
#include "shellkit/services/overlay.h"
#include "shellkit/services/window_state.h"

namespace shellkit::operations {

std::span<const std::span<const Operation>> framework_tables() {
  static const std::array tables = {
      app_operations(),  event_operations(), window_operations(), webview_operations(),   path_operations(),
      menu_operations(), tray_operations(),  image_operations(),  resources_operations(),
  };
  return tables;
}

std::vector<Permission> permissions_of(std::span<const std::span<const Operation>> tables) {
  std::vector<Permission> permissions;
  for (const auto table : tables) {
    for (const Operation& operation : table) {
      auto it = std::ranges::find(permissions, operation.permission, &Permission::identifier);
      if (it == permissions.end()) {
        permissions.push_back(Permission{std::string(operation.permission), {}});
        it = permissions.end() - 1;
      }
      it->operations.push_back(operation.name);
    }
  }
  return permissions;
}

std::span<const std::span<const Operation>> service_tables() {
  static const std::array tables = {services::OsInfo::table(), services::DeepLink::table(), services::Overlay::table(),
                                    services::WindowState::table(), services::Opener::table()};
  return tables;
}

std::span<const Permission> known_permissions() {
  static const std::vector<Permission> permissions = [] {
    std::vector<std::span<const Operation>> tables(framework_tables().begin(), framework_tables().end());
    tables.insert(tables.end(), service_tables().begin(), service_tables().end());
    return permissions_of(tables);
  }();
  return permissions;
}

}  // namespace shellkit::operations

namespace shellkit {

std::expected<Capability, std::string> parse_capability(std::string_view json_text,
                                                        std::span<const Permission> application_permissions) {
  std::vector<Permission> permissions(operations::known_permissions().begin(), operations::known_permissions().end());
  permissions.insert(permissions.end(), application_permissions.begin(), application_permissions.end());
  return read_capability(json_text, permissions);
}

}  // namespace shellkit
