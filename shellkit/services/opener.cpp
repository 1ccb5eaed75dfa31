#include "shellkit/services/opener.h"

#include "shellkit/bridge/operations.h"

namespace shellkit::services {

// The page link script, compiled in.
extern const std::string_view opener_links_js;

std::vector<std::string> Opener::page_scripts() const {
  if (m_link_script == LinkScript::off) {
    return {};
  }
  return {std::string(opener_links_js)};
}

bool Opener::serve(const AppHandle& app, const Invocation& call) {
  if (call.command != operations::open_url) {
    return false;
  }
  // The bridge has checked the URL against the open scope and replaced it by
  // its own serialization.
  const auto url = call.args.at("url").get<std::string>();
  if (auto opened = app->open_external(url); !opened) {
    call.responder.reject(opened.error());
    return true;
  }
  call.responder.resolve(nullptr);
  return true;
}

}  // namespace shellkit::services
