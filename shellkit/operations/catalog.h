#pragma once
// Every operation of the framework, from the groups' tables: the groups in
// this folder and the built-in services'. The access rules' permissions of
// the framework are the ones these tables name.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "shellkit/access/capability.h"
#include "shellkit/app/operation.h"

namespace shellkit::operations {

// The operation tables of the framework's own groups (the services' tables
// come with the services an application registers).
std::span<const std::span<const Operation>> framework_tables();

// The operation tables of the framework's built-in services (each comes
// with its service, when the application registers it).
std::span<const std::span<const Operation>> service_tables();

// The framework's permissions, each with the operations that name it, the
// built-in services' included.
std::span<const Permission> known_permissions();

// The permissions the operations of `tables` name, in the order first named.
std::vector<Permission> permissions_of(std::span<const std::span<const Operation>> tables);

}  // namespace shellkit::operations

namespace shellkit {

// Reads a capability file that may name the framework's permissions and the
// application's own (its commands').
std::expected<Capability, std::string> parse_capability(std::string_view json_text,
                                                        std::span<const Permission> application_permissions = {});

}  // namespace shellkit
