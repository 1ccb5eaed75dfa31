#include "shellkit/services/opener.h"

namespace shellkit::services {

// The page link script, compiled in.
extern const std::string_view opener_links_js;

std::vector<std::string> Opener::page_scripts() const {
  if (m_link_script == LinkScript::off) {
    return {};
  }
  return {std::string(opener_links_js)};
}

std::span<const Operation> Opener::table() {
  static const Operation table[] = {
      operation(open_url_operation, "opener:allow-open-url",
                [](const PageCall& c) {
                  // What a page hands the desktop follows the user, as
                  // downloads do: a click or key press in the last second,
                  // and a few a second at most.
                  const WindowId window = c.call.window.id();
                  if (!c.app.user_input_within(window, open_gesture_window)) {
                    c.reject(std::string(open_needs_gesture));
                    return;
                  }
                  if (!c.app.admit_open(window)) {
                    c.reject(std::string(open_too_fast));
                    return;
                  }
                  // The bridge has checked the URL against the open scope and
                  // replaced it by its own serialization.
                  const auto url = c.args().at("url").get<std::string>();
                  if (auto opened = c.app.open_external(url); !opened) {
                    c.reject(opened.error());
                    return;
                  }
                  c.responder().resolve(nullptr);
                }),
  };
  return table;
}

}  // namespace shellkit::services
