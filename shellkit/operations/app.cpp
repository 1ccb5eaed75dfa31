// Facts about the application.

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/reply.h"

namespace shellkit::operations {

// Answers questions about the application, three from its settings and three with values fixed
// here. A known name resolves the call at once and returns true; for an unknown one it returns
// false with the responder untouched.
bool serve_app(App& app, const Invocation& call) {
  const std::string_view cmd = call.command;
  const Responder& r = call.responder;
  if (cmd == "app.name") {
    r.resolve(app.settings().product_name);
  } else if (cmd == "app.version") {
    r.resolve(app.settings().version);
  } else if (cmd == "app.identifier") {
    r.resolve(app.settings().identifier);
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

}  // namespace shellkit::operations
