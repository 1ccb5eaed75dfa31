/*
 * Declares the shell's page commands as one static table and derives their permissions from it.
 * Each row ties a command name to its allow permission, a body that forwards to the notification
 * or update code, its argument decoders and its error codes. command_permissions() reads the same
 * table, so a new row gets its allow and deny permissions without further code.
 */
#include "src/commands.h"

#include <string>
#include <vector>

#include "src/notifications/send.h"
#include "src/notifications/state_commands.h"
#include "src/updates/updates.h"

namespace kestrune {

namespace {

using shellkit::Execution;
using shellkit::operation;
using shellkit::PageCall;
namespace arguments = shellkit::arguments;

// The shell's commands word a value of the wrong JSON type "invalid type".
constexpr auto type = arguments::Wording::type;

// These lists are what each row passes to refusing(). A code may stand in several lists:
// "notification_state" is in the reset, send and window state lists, "update_check_failed" in both
// update lists.
constexpr std::string_view permission_errors[] = {"notification_permission", "notification_permission_timeout",
                                                  "notification_task"};
constexpr std::string_view reset_errors[] = {"notification_state"};
constexpr std::string_view send_errors[] = {
    "notification_origin", "notification_payload", "notification_state",    "notification_account",
    "notification_busy",   "notification_denied",  "notification_delivery", "notification_delivery_timeout"};
constexpr std::string_view window_state_errors[] = {"notification_state", "notification_epoch",
                                                    "notification_identity"};
constexpr std::string_view check_errors[] = {"update_check_failed"};
constexpr std::string_view install_errors[] = {"update_not_focused",  "update_not_offered", "update_unavailable",
                                               "update_check_failed", "update_gone",        "update_install_failed"};

// Turns the call's app reference into an owning handle for the bodies. The app must already be
// owned by a shared_ptr, otherwise shared_from_this() throws.
shellkit::AppHandle handle(const PageCall& c) { return c.app.shared_from_this(); }

}  // namespace

// The table is a function-local static, built on the first call, because the returned span only
// points at it. Decoders are matched to the body's parameters by position: in the window state row
// accountId comes before inboxWebsiteId, and since both are optional strings, swapping them would
// still compile. Rows without runs_on() keep the default place of execution.
std::span<const shellkit::Operation> shell_operations() {
  static const shellkit::Operation table[] = {
      operation(
          "desktop_notification_permission", "allow-desktop-notification-permission",
          [](const PageCall& c, bool request) { notifications::permission_body(handle(c), c.call, request); },
          arguments::boolean("request", type))
          .runs_on(Execution::async_runtime)
          .refusing(permission_errors),
      operation("desktop_notification_reset", "allow-desktop-notification-reset",
                [](const PageCall& c) { notifications::reset_body(*handle(c), c.call); })
          .refusing(reset_errors),
      operation(
          "desktop_notification_send", "allow-desktop-notification-send",
          [](const PageCall& c, nlohmann::json notification) {
            notifications::send_body(handle(c), c.call, notification);
          },
          arguments::object("notification", type))
          .runs_on(Execution::async_runtime)
          .refusing(send_errors),
      operation(
          "desktop_notification_window_state", "allow-desktop-notification-window-state",
          [](const PageCall& c, const std::optional<std::string>& account_id,
             const std::optional<std::string>& inbox_website_id, std::uint64_t epoch) {
            notifications::window_state_body(handle(c), c.call, account_id, inbox_website_id, epoch);
          },
          arguments::optional_string("accountId", type), arguments::optional_string("inboxWebsiteId", type),
          arguments::unsigned_integer("epoch", "u64", type))
          .refusing(window_state_errors),
      operation("desktop_update_check", "allow-desktop-update-check",
                [](const PageCall& c) { run_update_check(handle(c), c.call); })
          .runs_on(Execution::async_runtime)
          .refusing(check_errors),
      operation("desktop_update_install", "allow-desktop-update-install",
                [](const PageCall& c) { run_update_install(handle(c), c.call); })
          .runs_on(Execution::async_runtime)
          .refusing(install_errors),
  };
  return table;
}

std::span<const shellkit::Permission> command_permissions() {
  // Built once, on first use, and kept for the life of the process, so the span stays valid.
  static const std::vector<shellkit::Permission> permissions = [] {
    std::vector<shellkit::Permission> list;
    constexpr std::string_view allow = "allow-";
    // Two passes over the table: the allow permissions of all commands come first, then the deny
    // permissions in the same order.
    for (const std::string_view verb : {allow, std::string_view("deny-")}) {
      for (const auto& command : shell_operations()) {
        std::string identifier(verb);
        // Cuts the six characters of "allow-" and puts the verb in front:
        // "allow-desktop-update-check" gives "deny-desktop-update-check" in the second pass. Each
        // row's permission must therefore begin with "allow-", as nothing here checks it.
        identifier += command.permission.substr(allow.size());
        list.push_back(shellkit::Permission{std::move(identifier), {command.name}});
      }
    }
    return list;
  }();
  return permissions;
}

}  // namespace kestrune
