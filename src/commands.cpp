#include "src/commands.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "src/notifications/send.h"
#include "src/notifications/state_commands.h"
#include "src/updates/updates.h"

namespace kestrune {

std::span<const Command> shell_commands() {
  static const std::array commands = {
      Command{"desktop_notification_permission", Execution::asynchronous, notifications::permission_body},
      Command{"desktop_notification_reset", Execution::synchronous, notifications::reset_body},
      Command{"desktop_notification_send", Execution::asynchronous, notifications::send_body},
      Command{"desktop_notification_window_state", Execution::synchronous, notifications::window_state_body},
      Command{"desktop_update_check", Execution::asynchronous, run_update_check},
      Command{"desktop_update_install", Execution::asynchronous, run_update_install},
  };
  return commands;
}

std::span<const shellkit::Permission> command_permissions() {
  static const std::vector<shellkit::Permission> permissions = [] {
    std::vector<shellkit::Permission> list;
    for (const std::string_view verb : {"allow-", "deny-"}) {
      for (const auto& command : shell_commands()) {
        std::string identifier(verb);
        identifier += command.name;
        std::ranges::replace(identifier, '_', '-');
        list.push_back(shellkit::Permission{std::move(identifier), {command.name}});
      }
    }
    return list;
  }();
  return permissions;
}

bool dispatch_command(const shellkit::AppHandle& app, const shellkit::Invocation& call,
                      std::span<const Command> commands) {
  for (const auto& command : commands) {
    if (command.name != call.command) {
      continue;
    }
    if (command.execution == Execution::synchronous) {
      command.body(app, call);
    } else {
      // The caller's page is not held up while the task runs. The task holds
      // the application only while it runs; a task that outlives it does nothing.
      app->async_runtime().spawn([weak = std::weak_ptr<shellkit::App>(app), call, body = command.body] {
        const auto alive = weak.lock();
        if (!alive) {
          return;
        }
        try {
          body(alive, call);
        } catch (const std::exception& e) {
          call.responder.reject(e.what());
        } catch (...) {
          call.responder.reject("command " + call.command + " failed");
        }
      });
    }
    return true;
  }
  return false;
}

bool handle_command(const shellkit::AppHandle& app, const shellkit::Invocation& call) {
  return dispatch_command(app, call, shell_commands());
}

}  // namespace kestrune
