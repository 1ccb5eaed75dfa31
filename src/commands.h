#pragma once
// The shell's six commands, in one table: the access rules' permissions of
// the commands and the handler that serves them both come from it.

#include <functional>
#include <span>
#include <string_view>

#include "shellkit/app/app.h"

namespace kestrune {

enum class Execution { synchronous, asynchronous };

// A command body decodes its own arguments (in its table order) and replies
// on the call's responder. Synchronous bodies run on the UI thread inside the
// handler; asynchronous ones as a task of the async runtime.
using CommandBody = std::function<void(const shellkit::AppHandle&, const shellkit::Invocation&)>;

struct Command {
  std::string_view name;
  Execution execution;
  CommandBody body;
};

// The shell's commands.
std::span<const Command> shell_commands();

// The permissions of the shell's commands, as the access rules name them:
// "allow-<command>" grants one command, "deny-<command>" takes it back
// (the command's name with "-" for "_").
std::span<const shellkit::Permission> command_permissions();

// Dispatches a call that passed the access check. Returns false for a name
// that is not in the table, so the framework rejects the call as unknown.
bool dispatch_command(const shellkit::AppHandle& app, const shellkit::Invocation& call,
                      std::span<const Command> commands);

// The handler registered with the application.
bool handle_command(const shellkit::AppHandle& app, const shellkit::Invocation& call);

}  // namespace kestrune
