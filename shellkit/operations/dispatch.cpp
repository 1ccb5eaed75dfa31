// Routes a page's call to the group of framework operations it names.

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/resources.h"

namespace shellkit {

// Picks the group by the operation's prefix, dot included, and returns that group's own answer, so
// false means that no prefix matched or that the group did not know the name. The four resource
// groups are singled out before they are told apart, because they alone act for an owner, built
// here from the calling window's id and the id in m_serving.
bool App::serve_builtin_operation(const Invocation& call) {
  const std::string_view cmd = call.command;
  if (cmd.starts_with("app.")) {
    return operations::serve_app(*this, call);
  }
  if (cmd.starts_with("window.")) {
    return operations::serve_window(*this, *m_backend, call);
  }
  if (cmd.starts_with("webview.")) {
    return operations::serve_webview(*this, *m_backend, call);
  }
  if (cmd.starts_with("path.")) {
    return operations::serve_path(*this, call);
  }
  const bool resource = cmd.starts_with("menu.") || cmd.starts_with("image.") || cmd.starts_with("resources.") ||
                        cmd.starts_with("tray.");
  if (!resource) {
    return false;
  }
  const operations::Owner owner{call.window.id(), m_serving != nullptr ? m_serving->id : std::string()};
  if (cmd.starts_with("menu.")) {
    return operations::serve_menu(*this, *m_backend, call, owner);
  }
  if (cmd.starts_with("image.")) {
    return operations::serve_image(*this, *m_backend, call, owner);
  }
  if (cmd.starts_with("tray.")) {
    return operations::serve_tray(*this, *m_backend, call, owner);
  }
  if (cmd.starts_with("resources.")) {
    return operations::serve_resources(*this, *m_backend, call, owner);
  }
  return false;
}

}  // namespace shellkit
