// Queries of a window and the few actions a page may take on it.

#include <algorithm>
#include <utility>

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/monitors.h"
#include "shellkit/operations/reply.h"
#include "shellkit/operations/target_window.h"
#include "shellkit/services/app_tray.h"

namespace shellkit::operations {

namespace {

// A page's coordinate, clamped into the desktop's integer range.
std::int32_t clamp_coordinate(double v) {
  // NaN is the one value unequal to itself. It has to be caught before the clamp, which would let
  // it through to a cast with no defined result.
  if (!(v == v)) {
    return 0;
  }
  // Both limits are exact as doubles, so the cast always fits. It drops the fraction towards zero:
  // 3000000000 becomes 2147483647, and -1.5 becomes -1.
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Wraps a const getter of Window as an operation that sends back its value or its error through
// reply(). The getter is a member pointer, called on the window that target_window supplies, so a
// getter that needs arguments or more than one query is written out in the table instead.
template <typename T>
Operation query(std::string_view name, Result<T> (Window::*get)() const) {
  return operation(
      name, "window:default", [get](const PageCall& c, const Window& target) { reply(c.responder(), (target.*get)()); },
      target_window);
}

// Unlike query(), takes the permission as a parameter, so that each action can be granted
// separately. act receives the backend as well as the window, and the Status it returns settles
// the call.
template <typename Act>
Operation action(std::string_view name, std::string_view permission, Act act) {
  return operation(
      name, permission,
      [act](const PageCall& c, const Window& target) { reply(c.responder(), act(c.backend, target)); }, target_window);
}

// Serves one flag out of WindowTraits. The whole set is fetched on each call and the member
// pointer selects the field, so a new flag needs only another row in the table.
Operation trait(std::string_view name, bool WindowTraits::*member) {
  return operation(
      name, "window:default",
      [member](const PageCall& c, const Window& target) {
        auto traits = target.traits();
        // Without traits there is no flag to read: the page gets the error and not a false that it
        // could take for an answer.
        if (!traits) {
          c.reject(traits.error());
        } else {
          c.responder().resolve((*traits).*member);
        }
      },
      target_window);
}

// Covers the whole application, not one window, which is why its row in the table names no
// target_window. The labels come in the order of windows().
void list_labels(const PageCall& c) {
  json labels = json::array();
  for (const auto& w : c.app.windows()) {
    labels.push_back(w.label());
  }
  c.responder().resolve(labels);
}

}  // namespace

// The table is filled once, on the first call, and lives as long as the process, so callers may
// hold on to the span. Reads share one permission, while each action has its own.
std::span<const Operation> window_operations() {
  constexpr std::string_view read = "window:default";
  // Resolves with null instead of rejecting, so a page written for several platforms can ask
  // without handling an error. The target is still an argument because the rows using this pass
  // target_window.
  const auto nothing = [](const PageCall& c, const Window&) {
    // Activities and scenes belong to other platforms' window systems.
    c.responder().resolve(nullptr);
  };
  static const Operation table[] = {
      operation("window.list", read, list_labels),
      query("window.scale_factor", &Window::scale_factor),
      query("window.inner_position", &Window::inner_position),
      query("window.outer_position", &Window::outer_position),
      query("window.inner_size", &Window::inner_size),
      query("window.outer_size", &Window::outer_size),
      trait("window.is_fullscreen", &WindowTraits::fullscreen),
      query("window.is_minimized", &Window::is_minimized),
      query("window.is_maximized", &Window::is_maximized),
      query("window.is_focused", &Window::is_focused),
      trait("window.is_decorated", &WindowTraits::decorated),
      trait("window.is_resizable", &WindowTraits::resizable),
      trait("window.is_maximizable", &WindowTraits::maximizable),
      trait("window.is_minimizable", &WindowTraits::minimizable),
      trait("window.is_closable", &WindowTraits::closable),
      query("window.is_visible", &Window::is_visible),
      trait("window.is_enabled", &WindowTraits::enabled),
      trait("window.is_always_on_top", &WindowTraits::always_on_top),
      operation(
          "window.title", read, [](const PageCall& c, const Window& target) { reply(c.responder(), target.title()); },
          target_window),
      operation(
          "window.theme", read,
          [](const PageCall& c, const Window&) {
            // The theme comes from the backend, not from the target, so the answer does not depend
            // on which window was named.
            auto theme = c.backend.theme();
            if (!theme) {
              c.reject(theme.error());
            } else {
              // Anything other than dark is reported as light, so a page sees just these two
              // words.
              c.responder().resolve(*theme == Theme::dark ? "dark" : "light");
            }
          },
          target_window),
      operation(
          "window.current_monitor", read,
          [](const PageCall& c, const Window& target) {
            // Choosing the display takes three separate queries. They all run before the check,
            // and nothing is computed unless every one succeeded.
            auto displays = target.displays();
            auto position = target.outer_position();
            auto size = target.outer_size();
            if (!displays || !position || !size) {
              // Only one error can be sent, so the first failure in query order wins: if position
              // and size both fail, the page hears about the position.
              c.reject(!displays ? displays.error() : !position ? position.error() : size.error());
            } else {
              c.responder().resolve(to_json(display_of(*displays, *position, *size)));
            }
          },
          target_window),
      query("window.primary_monitor", &Window::primary_display),
      operation(
          "window.available_monitors", read,
          [](const PageCall& c, const Window& target) {
            auto displays = target.displays();
            if (!displays) {
              c.reject(displays.error());
              return;
            }
            // An explicit array, so an empty list of displays reaches the page as [] and not as
            // null.
            json all = json::array();
            for (const auto& d : *displays) {
              all.push_back(to_json(d));
            }
            c.responder().resolve(all);
          },
          target_window),
      operation(
          "window.monitor_from_point", read,
          [](const PageCall& c, const Window& target, double x, double y) {
            // The displays are fetched afresh on each call, so the point is looked up in the
            // present layout. The page's numbers are doubles and pass through clamp_coordinate
            // first, so x = 1e12 is looked up as 2147483647.
            auto displays = target.displays();
            if (!displays) {
              c.reject(displays.error());
            } else {
              c.responder().resolve(to_json(display_at(*displays, Position{clamp_coordinate(x), clamp_coordinate(y)})));
            }
          },
          target_window, arguments::number("x"), arguments::number("y")),
      operation(
          "window.cursor_position", read,
          [](const PageCall& c, const Window&) { reply(c.responder(), c.backend.cursor_position()); }, target_window),
      operation("window.activity_name", read, nothing, target_window),
      operation("window.scene_identifier", read, nothing, target_window),
      action("window.minimize", "window:allow-minimize", [](Backend&, const Window& w) { return w.minimize(); }),
      action("window.close", "window:allow-close", [](Backend&, const Window& w) { return w.request_close(); }),
      action("window.set_focus", "window:allow-set-focus", [](Backend&, const Window& w) { return w.set_focus(); }),
      action("window.start_dragging", "window:allow-start-dragging",
             [](Backend&, const Window& w) { return w.start_dragging(); }),
      action("window.toggle_maximize", "window:allow-toggle-maximize",
             [](Backend&, const Window& w) { return w.toggle_maximize(); }),
      action("window.internal_toggle_maximize", "window:allow-internal-toggle-maximize",
             [](Backend&, const Window& w) { return w.toggle_maximize(); }),
      operation(
          "window.set_badge_count", "window:allow-set-badge-count",
          [](const PageCall& c, const Window&, const nlohmann::json& count) {
            // A whole number shows as the badge; anything else takes it away.
            const auto badge = count.is_number_integer() ? std::optional(count.get<std::int64_t>()) : std::nullopt;
            // The service is optional: a program that did not register an AppTray gets null here,
            // and only the backend's badge changes.
            if (auto* own = c.app.service<services::AppTray>()) {
              own->set_badge_count(badge);  // the program's own tray icon shows it too
            }
            // The page's answer depends on the backend alone; the tray update above returns
            // nothing that could fail the call.
            reply(c.responder(), c.backend.set_badge_count(badge));
          },
          target_window,
          arguments::optional_value(
              "count", [](const nlohmann::json&) { return true; }, "")),
      // Actions a page may not take on its window: listed so that a
      // capability may name them, never granted by the application's rules.
      unserved("window.set_size", "window:allow-set-size"),
      unserved("window.set_position", "window:allow-set-position"),
      unserved("window.hide", "window:allow-hide"),
      unserved("window.show", "window:allow-show"),
      unserved("window.set_title", "window:allow-set-title"),
  };
  return table;
}

}  // namespace shellkit::operations
