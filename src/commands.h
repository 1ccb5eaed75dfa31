#pragma once
// The shell's six commands: one table of page operations (operation.h),
// served by the framework's router like its own. Each row names the
// command's permission "allow-<command>" (the command's name with "-" for
// "_"), where its body runs, its arguments and its own error codes;
// "deny-<command>" takes the grant back.

#include <span>

#include "shellkit/app/app.h"

namespace kestrune {

// The shell's commands.
std::span<const shellkit::Operation> shell_operations();

// The permissions of the shell's commands, as the access rules name them:
// each command's "allow-<command>" and "deny-<command>".
std::span<const shellkit::Permission> command_permissions();

}  // namespace kestrune
