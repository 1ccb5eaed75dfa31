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

namespace {

// The scope is matched against, and the desktop handed, our own
// serialization of the URL, never the page's raw text.
const ScopeArgument url_argument{"url", [](std::string_view text) -> std::optional<std::string> {
                                   auto parsed = url::Url::parse(text);
                                   return parsed ? std::optional<std::string>(parsed->href()) : std::nullopt;
                                 }};

constexpr std::string_view open_refusals[] = {open_needs_gesture, open_too_fast};

}  // namespace

std::span<const Operation> Opener::table() {
  static const Operation table[] = {
      operation("opener.open_url", "opener:allow-open-url",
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
                  // The access check has judged the URL against the open scope
                  // and replaced it by its own serialization (url_argument).
                  const auto url = c.args().at("url").get<std::string>();
                  if (auto opened = c.app.open_external(url); !opened) {
                    c.reject(opened.error());
                    return;
                  }
                  c.responder().resolve(nullptr);
                })
          .scoped_by(url_argument)
          .refusing(open_refusals),
  };
  return table;
}

}  // namespace shellkit::services
