// Facts about the application.

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/reply.h"

namespace shellkit::operations {

namespace {

constexpr std::string_view permission = "app:default";

template <typename Fact>
Operation fact(std::string_view name, Fact fact) {
  return operation(name, permission, [fact](const PageCall& c) { c.responder().resolve(fact(c.app)); });
}

}  // namespace

std::span<const Operation> app_operations() {
  static const Operation table[] = {
      fact("app.name", [](const App& app) { return app.settings().product_name; }),
      fact("app.version", [](const App& app) { return app.settings().version; }),
      fact("app.identifier", [](const App& app) { return app.settings().identifier; }),
      fact("app.bundle_type", [](const App&) { return "folder"; }),
      fact("app.framework_version", [](const App&) { return "shellkit 0.1"; }),
      fact("app.supports_multiple_windows", [](const App&) { return true; }),
      // The application-level listeners are the page's listen and unlisten
      // under the application's name (event.cpp).
      listen_operation("app.register_listener", permission),
      unlisten_operation("app.remove_listener", permission),
  };
  return table;
}

}  // namespace shellkit::operations
