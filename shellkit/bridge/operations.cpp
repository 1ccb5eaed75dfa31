/*
 * Maps permission identifiers to the operation names each one covers. The arrays hold the names,
 * the permissions table ties each array to its identifier, and find_permission searches that table
 * before the application's own list. Being listed makes a name grantable and says nothing about
 * who serves it: window.theme is listed, yet App::serve_builtin_operation returns false for it.
 * The tables are constexpr with static storage, so spans and pointers into them stay valid for the
 * whole run.
 */
#include "shellkit/bridge/operations.h"

#include <array>

namespace shellkit::operations {
namespace {

using namespace std::string_view_literals;

// The sv suffix matters: the element type is deduced from the entries, and plain literals would
// make this an array of const char pointers.
constexpr std::array app_default = {
    "app.name"sv,
    "app.version"sv,
    "app.identifier"sv,
    "app.bundle_type"sv,
    "app.framework_version"sv,
    "app.supports_multiple_windows"sv,
    "app.register_listener"sv,
    "app.remove_listener"sv,
};

constexpr std::array event_default = {event_emit, event_emit_to, event_listen, event_unlisten};

// Read-only queries of a window.
constexpr std::array window_default = {
    "window.list"sv,
    "window.scale_factor"sv,
    "window.inner_position"sv,
    "window.outer_position"sv,
    "window.inner_size"sv,
    "window.outer_size"sv,
    "window.is_fullscreen"sv,
    "window.is_minimized"sv,
    "window.is_maximized"sv,
    "window.is_focused"sv,
    "window.is_decorated"sv,
    "window.is_resizable"sv,
    "window.is_maximizable"sv,
    "window.is_minimizable"sv,
    "window.is_closable"sv,
    "window.is_visible"sv,
    "window.is_enabled"sv,
    "window.is_always_on_top"sv,
    "window.title"sv,
    "window.theme"sv,
    "window.current_monitor"sv,
    "window.primary_monitor"sv,
    "window.available_monitors"sv,
    "window.monitor_from_point"sv,
    "window.cursor_position"sv,
    "window.activity_name"sv,
    "window.scene_identifier"sv,
};

// One array per action lets a capability grant minimising without also granting closing or
// dragging.
constexpr std::array window_minimize = {"window.minimize"sv};
constexpr std::array window_close = {"window.close"sv};
constexpr std::array window_set_focus = {"window.set_focus"sv};
constexpr std::array window_start_dragging = {"window.start_dragging"sv};
constexpr std::array window_toggle_maximize = {"window.toggle_maximize"sv};
// Served by the same branch as window.toggle_maximize but granted apart, so a page holding one
// permission does not thereby hold the other.
constexpr std::array window_internal_toggle_maximize = {"window.internal_toggle_maximize"sv};
constexpr std::array window_set_badge_count = {"window.set_badge_count"sv};

// Actions a page may not take on its window: listed so that a capability may
// name them, never granted by the application's rules.
constexpr std::array window_set_size = {"window.set_size"sv};
constexpr std::array window_set_position = {"window.set_position"sv};
constexpr std::array window_hide = {"window.hide"sv};
constexpr std::array window_show = {"window.show"sv};
constexpr std::array window_set_title = {"window.set_title"sv};

// webview.position and webview.size return the same values as window.inner_position and
// window.inner_size, yet come under this separate permission.
constexpr std::array webview_default = {"webview.list"sv, "webview.position"sv, "webview.size"sv,
                                        "webview.internal_toggle_devtools"sv};

// Queries and changes share this one identifier, so a grant that lets a page read menu.text also
// covers menu.remove and menu.popup.
constexpr std::array menu_default = {
    "menu.new"sv,
    "menu.create_default"sv,
    "menu.get"sv,
    "menu.items"sv,
    "menu.text"sv,
    "menu.is_enabled"sv,
    "menu.is_checked"sv,
    "menu.append"sv,
    "menu.prepend"sv,
    "menu.insert"sv,
    "menu.remove"sv,
    "menu.remove_at"sv,
    "menu.set_text"sv,
    "menu.set_accelerator"sv,
    "menu.set_icon"sv,
    "menu.set_enabled"sv,
    "menu.set_checked"sv,
    "menu.popup"sv,
    "menu.set_as_app_menu"sv,
    "menu.set_as_window_menu"sv,
    "menu.set_as_help_menu"sv,
    "menu.set_as_windows_menu"sv,
};

constexpr std::array tray_default = {
    "tray.new"sv,
    "tray.get_by_id"sv,
    "tray.remove_by_id"sv,
    "tray.set_icon"sv,
    "tray.set_icon_as_template"sv,
    "tray.set_icon_with_as_template"sv,
    "tray.set_menu"sv,
    "tray.set_show_menu_on_left_click"sv,
    "tray.set_temp_dir_path"sv,
    "tray.set_title"sv,
    "tray.set_tooltip"sv,
    "tray.set_visible"sv,
};

constexpr std::array image_default = {"image.new"sv, "image.from_bytes"sv, "image.from_path"sv, "image.rgba"sv,
                                      "image.size"sv};

constexpr std::array path_default = {
    "path.basename"sv, "path.dirname"sv,   "path.extname"sv, "path.is_absolute"sv,
    "path.join"sv,     "path.normalize"sv, "path.resolve"sv, "path.resolve_directory"sv,
};

constexpr std::array resources_default = {"resources.close"sv};
constexpr std::array os_platform = {"os.platform"sv};
constexpr std::array deep_link_get_current = {"deep_link.get_current"sv};
constexpr std::array overlay_show_snap_overlay = {"overlay.show_snap_overlay"sv};
constexpr std::array window_state_default = {"window_state.filename"sv, "window_state.restore_state"sv,
                                             "window_state.save_window_state"sv};
// The command name is not the whole question for this one: Bridge::admit also passes the URL to
// check_access as open_url.
constexpr std::array opener_open_url = {open_url};

// The identifier cannot be derived from the operation names: the window_state operations belong to
// "window-state:default" and deep_link.get_current to "deep-link:allow-get-current". A new array
// has no effect until it gets a row here.
constexpr std::array permissions = {
    Permission{"app:default", app_default},
    Permission{"event:default", event_default},
    Permission{"window:default", window_default},
    Permission{"window:allow-minimize", window_minimize},
    Permission{"window:allow-close", window_close},
    Permission{"window:allow-set-focus", window_set_focus},
    Permission{"window:allow-start-dragging", window_start_dragging},
    Permission{"window:allow-toggle-maximize", window_toggle_maximize},
    Permission{"window:allow-internal-toggle-maximize", window_internal_toggle_maximize},
    Permission{"window:allow-set-badge-count", window_set_badge_count},
    Permission{"window:allow-set-size", window_set_size},
    Permission{"window:allow-set-position", window_set_position},
    Permission{"window:allow-hide", window_hide},
    Permission{"window:allow-show", window_show},
    Permission{"window:allow-set-title", window_set_title},
    Permission{"webview:default", webview_default},
    Permission{"menu:default", menu_default},
    Permission{"tray:default", tray_default},
    Permission{"image:default", image_default},
    Permission{"path:default", path_default},
    Permission{"resources:default", resources_default},
    Permission{"os:allow-platform", os_platform},
    Permission{"deep-link:allow-get-current", deep_link_get_current},
    Permission{"overlay:allow-show-snap-overlay", overlay_show_snap_overlay},
    Permission{"window-state:default", window_state_default},
    Permission{"opener:allow-open-url", opener_open_url},
};

}  // namespace

std::span<const Permission> known_permissions() { return permissions; }

const Permission* find_permission(std::string_view identifier, std::span<const Permission> application) {
  // The framework's table comes first, so an application entry that reuses an identifier such as
  // "app:default" is never found.
  for (const auto list : {std::span<const Permission>(permissions), application}) {
    for (const auto& p : list) {
      if (p.identifier == identifier) {
        // The address is that of the element and not of the span copied by the loop, so it
        // outlives this function; for an application entry it lasts as long as the caller's
        // storage.
        return &p;
      }
    }
  }
  // Null means that neither list knows the identifier, so callers must test before dereferencing.
  return nullptr;
}

}  // namespace shellkit::operations
