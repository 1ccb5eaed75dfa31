#pragma once
// The window a window or web-view operation acts on: the calling window,
// unless the page names another by its "label".

#include "shellkit/app/app.h"
#include "shellkit/app/operation.h"

namespace shellkit::operations {

// A decoder (operation.h): the target, or "window not found".
struct TargetWindow {
  arguments::Decoded<Window> operator()(const PageCall& c) const {
    if (const auto it = c.args().find("label"); it != c.args().end() && it->is_string()) {
      auto named = c.app.get_window(it->get<std::string>());
      if (!named) {
        return std::unexpected("window not found");
      }
      return std::move(*named);
    }
    return c.call.window;
  }
  arguments::Description describe() const {
    return {"label", "a window's label", "optional, the calling window when absent; `window not found` if none has it"};
  }
};
inline constexpr TargetWindow target_window{};

}  // namespace shellkit::operations
