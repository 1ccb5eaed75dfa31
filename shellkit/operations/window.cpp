// Queries of a window and the few actions a page may take on it.

#include <algorithm>
#include <utility>

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/monitors.h"
#include "shellkit/operations/reply.h"
#include "shellkit/operations/target_window.h"

namespace shellkit::operations {

namespace {

using Trait = bool WindowTraits::*;

// Maps a yes-or-no query to the member of WindowTraits that answers it, so that one branch in
// serve_window serves them all. A command outside the table gives nullopt, and the chain there
// goes on to its next test.
std::optional<Trait> trait_of(std::string_view cmd) {
  static constexpr std::pair<std::string_view, Trait> table[] = {
      {"window.is_fullscreen", &WindowTraits::fullscreen},   {"window.is_always_on_top", &WindowTraits::always_on_top},
      {"window.is_decorated", &WindowTraits::decorated},     {"window.is_resizable", &WindowTraits::resizable},
      {"window.is_maximizable", &WindowTraits::maximizable}, {"window.is_minimizable", &WindowTraits::minimizable},
      {"window.is_closable", &WindowTraits::closable},       {"window.is_enabled", &WindowTraits::enabled},
  };
  for (const auto& [name, trait] : table) {
    if (name == cmd) {
      return trait;
    }
  }
  return std::nullopt;
}

// A page's coordinate, clamped into the desktop's integer range.
std::int32_t clamp_coordinate(double v) {
  // Only NaN differs from itself. It has to be caught first, because clamp would let it through
  // and converting it to an integer is undefined.
  if (!(v == v)) {
    return 0;
  }
  // Clamping comes before the cast, since converting a double outside the integer's range is
  // undefined. 3e9 becomes 2147483647, and 12.9 loses its fraction and becomes 12.
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

// Answers by a chain of command names; true means that the call was answered, by a result or by a
// rejection. Simple queries pass the window's or backend's result straight to reply, while the
// longer branches shape the value first.
bool serve_window(App& app, Backend& backend, const Invocation& call) {
  const std::string_view cmd = call.command;
  const Responder& r = call.responder;

  // Comes before the target lookup because the list concerns no single window; a "label" in the
  // call is ignored.
  if (cmd == "window.list") {
    json labels = json::array();
    for (const auto& w : app.windows()) {
      labels.push_back(w.label());
    }
    r.resolve(labels);
    return true;
  }

  // Every branch below may rely on an existing window. If there is none, target_window has already
  // rejected the call, so nothing more may be sent.
  const auto target = target_window(app, call);
  if (!target) {
    return true;
  }
  const WindowId id = target->id();

  if (cmd == "window.scale_factor") {
    reply(r, target->scale_factor());
  } else if (cmd == "window.inner_position") {
    reply(r, target->inner_position());
  } else if (cmd == "window.outer_position") {
    reply(r, target->outer_position());
  } else if (cmd == "window.inner_size") {
    reply(r, target->inner_size());
  } else if (cmd == "window.outer_size") {
    reply(r, target->outer_size());
  } else if (cmd == "window.is_minimized") {
    reply(r, target->is_minimized());
  } else if (cmd == "window.is_maximized") {
    reply(r, target->is_maximized());
  } else if (cmd == "window.is_focused") {
    reply(r, target->is_focused());
  } else if (cmd == "window.is_visible") {
    reply(r, target->is_visible());
  } else if (const auto trait = trait_of(cmd)) {
    // All traits are fetched together and the member pointer picks one: "window.is_closable" reads
    // closable.
    auto traits = backend.traits(id);
    if (!traits) {
      r.reject(traits.error());
    } else {
      r.resolve((*traits).*(*trait));
    }
  } else if (cmd == "window.theme") {
    auto theme = backend.theme();
    if (!theme) {
      r.reject(theme.error());
    } else {
      // Any theme other than dark is reported as "light".
      r.resolve(*theme == Theme::dark ? "dark" : "light");
    }
  } else if (cmd == "window.current_monitor") {
    auto displays = target->displays();
    auto position = target->outer_position();
    auto size = target->outer_size();
    // The monitor is worked out from all three values, so one failure rejects the call. The error
    // sent is the first in the order displays, position, size.
    if (!displays || !position || !size) {
      r.reject(!displays ? displays.error() : !position ? position.error() : size.error());
    } else {
      r.resolve(to_json(display_of(*displays, *position, *size)));
    }
  } else if (cmd == "window.monitor_from_point") {
    const auto x = call.args.find("x");
    const auto y = call.args.find("y");
    // The checks form one chain so that exactly one answer goes out: with both coordinates
    // missing, only "x" is reported. The displays are asked for only once both are numbers.
    if (x == call.args.end() || !x->is_number()) {
      reject_arg(call, "x", "a number");
    } else if (y == call.args.end() || !y->is_number()) {
      reject_arg(call, "y", "a number");
    } else if (auto displays = target->displays(); !displays) {
      r.reject(displays.error());
    } else {
      r.resolve(to_json(
          display_at(*displays, Position{clamp_coordinate(x->get<double>()), clamp_coordinate(y->get<double>())})));
    }
  } else if (cmd == "window.cursor_position") {
    reply(r, backend.cursor_position());
  } else if (cmd == "window.activity_name" || cmd == "window.scene_identifier") {
    // Activities and scenes belong to other platforms' window systems.
    r.resolve(nullptr);
  } else if (cmd == "window.title") {
    reply(r, backend.title(id));
  } else if (cmd == "window.available_monitors") {
    auto displays = target->displays();
    if (!displays) {
      r.reject(displays.error());
    } else {
      // Starting from an explicit array makes an empty list of displays arrive as [] and not as
      // null.
      json all = json::array();
      for (const auto& d : *displays) {
        all.push_back(to_json(d));
      }
      r.resolve(all);
    }
  } else if (cmd == "window.primary_monitor") {
    reply(r, target->primary_display());
  } else if (cmd == "window.minimize") {
    reply(r, target->minimize());
  } else if (cmd == "window.close") {
    reply(r, target->request_close());
  } else if (cmd == "window.set_focus") {
    reply(r, target->set_focus());
  } else if (cmd == "window.toggle_maximize" || cmd == "window.internal_toggle_maximize") {
    reply(r, backend.toggle_maximize(id));
  } else if (cmd == "window.start_dragging") {
    reply(r, backend.start_dragging(id));
  } else if (cmd == "window.set_badge_count") {
    std::optional<std::int64_t> count;
    // A count that is absent, null or not an integer is no error; the backend is then given
    // nullopt. A 3 is passed on, but 3.5 is treated as no count.
    if (const auto it = call.args.find("count"); it != call.args.end() && it->is_number_integer()) {
      count = it->get<std::int64_t>();
    }
    reply(r, backend.set_badge_count(count));
  } else {
    // No name matched and nothing has been answered, so the caller may offer the command
    // elsewhere.
    return false;
  }
  return true;
}

}  // namespace shellkit::operations
