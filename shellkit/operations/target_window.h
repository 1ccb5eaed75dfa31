#pragma once
// The window a window or web-view operation acts on: the calling window,
// unless the page names another by its "label".

#include <optional>

#include "shellkit/app/app.h"

namespace shellkit::operations {

// The target, or nullopt after rejecting the call ("window not found").
inline std::optional<Window> target_window(App& app, const Invocation& call) {
  if (const auto it = call.args.find("label"); it != call.args.end() && it->is_string()) {
    auto named = app.get_window(it->get<std::string>());
    if (!named) {
      call.responder.reject("window not found");
    }
    return named;
  }
  return call.window;
}

}  // namespace shellkit::operations
