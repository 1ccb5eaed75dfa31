// Routes a page's call to the group of framework operations it names.

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"

namespace shellkit {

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
  return false;
}

}  // namespace shellkit
