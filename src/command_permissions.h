#pragma once
// The permissions of the shell's own commands, as the access rules name them:
// "allow-<command>" grants one command, "deny-<command>" takes it back
// (the command's name with "-" for "_").

#include <span>

#include "shellkit/bridge/operations.h"

namespace kestrune {

std::span<const shellkit::operations::Permission> command_permissions();

}  // namespace kestrune
