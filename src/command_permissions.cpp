/*
 * Holds a constant table that pairs permission names with the shell commands they cover, and hands
 * it out as a span. The span views static data, so it stays valid for the life of the process.
 */
#include "src/command_permissions.h"

#include <array>
#include <string_view>

namespace kestrune {

namespace {

using namespace std::string_view_literals;
using shellkit::operations::Permission;

// One single-element array per command, spelled with underscores; the permission names below use
// hyphens.
constexpr std::array notification_permission = {"desktop_notification_permission"sv};
constexpr std::array notification_reset = {"desktop_notification_reset"sv};
constexpr std::array notification_send = {"desktop_notification_send"sv};
constexpr std::array notification_window_state = {"desktop_notification_window_state"sv};
constexpr std::array update_check = {"desktop_update_check"sv};
constexpr std::array update_install = {"desktop_update_install"sv};

// A command's allow and deny entries share one array, so the two cannot drift apart. Nothing
// derives the names: a new command needs its own array and both entries, written by hand, as
// "desktop_update_check" has "allow-desktop-update-check" and "deny-desktop-update-check".
constexpr std::array permissions = {
    Permission{"allow-desktop-notification-permission", notification_permission},
    Permission{"allow-desktop-notification-reset", notification_reset},
    Permission{"allow-desktop-notification-send", notification_send},
    Permission{"allow-desktop-notification-window-state", notification_window_state},
    Permission{"allow-desktop-update-check", update_check},
    Permission{"allow-desktop-update-install", update_install},
    Permission{"deny-desktop-notification-permission", notification_permission},
    Permission{"deny-desktop-notification-reset", notification_reset},
    Permission{"deny-desktop-notification-send", notification_send},
    Permission{"deny-desktop-notification-window-state", notification_window_state},
    Permission{"deny-desktop-update-check", update_check},
    Permission{"deny-desktop-update-install", update_install},
};

}  // namespace

std::span<const Permission> command_permissions() { return permissions; }

}  // namespace kestrune
