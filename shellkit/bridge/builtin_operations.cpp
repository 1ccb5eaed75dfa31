// The framework's own operations on the application and its windows.
// Called after the access check; each replies on the call's responder.

#include <nlohmann/json.hpp>

#include "shellkit/app/app.h"

namespace shellkit {

using json = nlohmann::json;

namespace {

json to_json(Position p) { return json{{"x", p.x}, {"y", p.y}}; }
json to_json(Size s) { return json{{"width", s.width}, {"height", s.height}}; }
// The rectangle is split in two: one at 1920,0 measuring 2560 by 1440 gives position x 1920, y 0
// and size width 2560, height 1440.
json to_json(const Display& d) {
  return json{{"name", d.name},
              {"position", to_json(Position{d.rect.x, d.rect.y})},
              {"size", to_json(Size{d.rect.width, d.rect.height})},
              {"scaleFactor", d.scale_factor}};
}

// The untaken branches of if constexpr are discarded for each T, so to_json is needed for Position
// and Size alone; other values must convert to JSON by themselves.
template <typename T>
void reply(const Responder& responder, const Result<T>& result) {
  if (!result) {
    responder.reject(result.error());
  } else if constexpr (std::is_same_v<T, Position> || std::is_same_v<T, Size>) {
    responder.resolve(to_json(*result));
  } else {
    responder.resolve(*result);
  }
}

// An action has no value to return, so the page sees null on success.
void reply(const Responder& responder, const Status& result) {
  if (result) {
    responder.resolve(nullptr);
  } else {
    responder.reject(result.error());
  }
}

}  // namespace

// Returns true once the call has been answered, a rejection included. False means the command was
// not recognised and the responder is untouched, so the caller still has to answer it or let it
// end as unanswered.
bool App::serve_builtin_operation(const Invocation& call) {
  const std::string_view cmd = call.command;
  const Responder& r = call.responder;

  if (cmd.starts_with("app.")) {
    if (cmd == "app.name") {
      r.resolve(m_settings.product_name);
    } else if (cmd == "app.version") {
      r.resolve(m_settings.version);
    } else if (cmd == "app.identifier") {
      r.resolve(m_settings.identifier);
    } else if (cmd == "app.bundle_type") {
      r.resolve("folder");
    } else if (cmd == "app.framework_version") {
      r.resolve("shellkit 0.1");
    } else if (cmd == "app.supports_multiple_windows") {
      r.resolve(true);
    } else {
      return false;
    }
    return true;
  }

  // Answered before a target is looked up, so a label argument has no effect on the list.
  if (cmd == "window.list" || cmd == "webview.list") {
    json labels = json::array();
    for (const auto& w : windows()) {
      labels.push_back(w.label());
    }
    r.resolve(labels);
    return true;
  }
  // Other families leave before the label is read; otherwise a foreign command with its own
  // "label" argument could be rejected as "window not found".
  if (!cmd.starts_with("window.") && !cmd.starts_with("webview.")) {
    return false;
  }

  // The target is the calling window unless the page names another by label.
  Window target = call.window;
  // A label that is not a string is ignored and the calling window stays the target.
  if (const auto it = call.args.find("label"); it != call.args.end() && it->is_string()) {
    auto named = get_window(it->get<std::string>());
    if (!named) {
      r.reject("window not found");
      return true;
    }
    target = *named;
  }

  if (cmd == "window.scale_factor") {
    reply(r, target.scale_factor());
  } else if (cmd == "window.inner_position" || cmd == "webview.position") {
    reply(r, target.inner_position());
  } else if (cmd == "window.outer_position") {
    reply(r, target.outer_position());
  } else if (cmd == "window.inner_size" || cmd == "webview.size") {
    reply(r, target.inner_size());
  } else if (cmd == "window.outer_size") {
    reply(r, target.outer_size());
  } else if (cmd == "window.is_minimized") {
    reply(r, target.is_minimized());
  } else if (cmd == "window.is_maximized") {
    reply(r, target.is_maximized());
  } else if (cmd == "window.is_focused") {
    reply(r, target.is_focused());
  } else if (cmd == "window.is_visible") {
    reply(r, target.is_visible());
  } else if (cmd == "window.is_fullscreen" || cmd == "window.is_always_on_top") {
    // Fixed answers that do not consult the window, though an unknown label has already been
    // rejected above.
    r.resolve(false);
  } else if (cmd == "window.is_decorated" || cmd == "window.is_resizable" || cmd == "window.is_maximizable" ||
             cmd == "window.is_minimizable" || cmd == "window.is_closable" || cmd == "window.is_enabled") {
    r.resolve(true);
  } else if (cmd == "window.title") {
    reply(r, m_backend->title(target.id()));
  } else if (cmd == "window.available_monitors") {
    auto displays = target.displays();
    if (!displays) {
      r.reject(displays.error());
    } else {
      json all = json::array();
      for (const auto& d : *displays) {
        all.push_back(to_json(d));
      }
      r.resolve(all);
    }
  } else if (cmd == "window.primary_monitor") {
    auto primary = target.primary_display();
    if (!primary) {
      r.reject(primary.error());
    } else {
      // The result wraps an optional: the outer test catches an error, the inner one turns "no
      // primary display" into null.
      r.resolve(*primary ? to_json(**primary) : json(nullptr));
    }
  } else if (cmd == "window.minimize") {
    reply(r, target.minimize());
  } else if (cmd == "window.close") {
    reply(r, target.request_close());
  } else if (cmd == "window.set_focus") {
    reply(r, target.set_focus());
  } else if (cmd == "window.toggle_maximize" || cmd == "window.internal_toggle_maximize") {
    reply(r, m_backend->toggle_maximize(target.id()));
  } else if (cmd == "window.start_dragging") {
    reply(r, m_backend->start_dragging(target.id()));
  } else if (cmd == "window.set_badge_count") {
    // A missing or non-integer count, such as 2.5 or "3", leaves the optional empty and is passed
    // on that way. The target is not, as the backend call takes no window.
    std::optional<std::int64_t> count;
    if (const auto it = call.args.find("count"); it != call.args.end() && it->is_number_integer()) {
      count = it->get<std::int64_t>();
    }
    reply(r, m_backend->set_badge_count(count));
  } else {
    // Nothing has been sent at this point; window.theme, for one, gets here.
    return false;
  }
  return true;
}

}  // namespace shellkit
