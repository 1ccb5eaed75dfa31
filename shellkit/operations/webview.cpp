// The windows' web views.

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/reply.h"
#include "shellkit/operations/target_window.h"

namespace shellkit::operations {

// Returns true once the call has been answered, even by a rejection, and false for a command of
// another group.
bool serve_webview(App& app, Backend& backend, const Invocation& call) {
  const std::string_view cmd = call.command;
  const Responder& r = call.responder;
  if (cmd == "webview.list") {
    json labels = json::array();
    for (const auto& w : app.windows()) {
      labels.push_back(w.label());
    }
    r.resolve(labels);
    return true;
  }
  // Tested before the target is looked up; otherwise a foreign command with an unknown "label"
  // would be rejected here instead of being passed on.
  if (cmd != "webview.position" && cmd != "webview.size" && cmd != "webview.internal_toggle_devtools") {
    return false;
  }
  const auto target = target_window(app, call);
  if (!target) {
    return true;
  }
  if (cmd == "webview.internal_toggle_devtools") {
    // A released program has no developer tools unless asked for at start:
    // the call then does nothing.
    reply(r, app.settings().developer_tools ? backend.toggle_developer_tools(target->id()) : Status{});
    return true;
  }
  // One query serves both commands: bounds of x 10, y 40, 800 by 600 give position 10, 40 or size
  // 800 by 600.
  auto bounds = backend.web_view_bounds(target->id());
  if (!bounds) {
    r.reject(bounds.error());
  } else if (cmd == "webview.position") {
    r.resolve(to_json(Position{bounds->x, bounds->y}));
  } else {
    r.resolve(to_json(Size{bounds->width, bounds->height}));
  }
  return true;
}

}  // namespace shellkit::operations
