#pragma once
// Every native operation a page can name over the bridge, by permission.
//
// This is the one list of the framework's own operations: the access rules
// grant permissions, each permission stands for the operations below, and the
// bridge serves operations by these identifiers. The application lists the
// permissions of its own commands itself and hands them to the capability's
// reader.

#include <span>
#include <string_view>

namespace shellkit::operations {

struct Permission {
  std::string_view identifier;  // as written in a capability file
  std::span<const std::string_view> operations;
};

// The framework's own permissions.
std::span<const Permission> known_permissions();

// The permission with this identifier among the framework's and then the
// application's, or nullptr.
const Permission* find_permission(std::string_view identifier, std::span<const Permission> application = {});

// Operation identifiers used by the framework itself.
inline constexpr std::string_view event_emit = "event.emit";
inline constexpr std::string_view event_emit_to = "event.emit_to";
inline constexpr std::string_view event_listen = "event.listen";
inline constexpr std::string_view event_unlisten = "event.unlisten";
inline constexpr std::string_view open_url = "opener.open_url";

}  // namespace shellkit::operations
