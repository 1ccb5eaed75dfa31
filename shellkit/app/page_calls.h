#pragma once
// The page-call path of the application: a page's message passes the
// document gate and the access check (bridge.h), is routed by its name to
// the operation that serves it (the framework's own tables, which App is
// built with, the registered services' tables and the application's own,
// operation.h), runs where the operation's row says, and is answered on its
// Responder. UI thread.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shellkit/app/operation.h"
#include "shellkit/bridge/bridge.h"

namespace shellkit {

class App;
class Service;

class PageCalls {
 public:
  // Serves the operations of `tables`, of the services' tables and of the
  // application's own.
  PageCalls(App& app, Backend& backend, const Capability& capability,
            std::span<const std::span<const Operation>> tables, std::span<const std::unique_ptr<Service>> services,
            std::span<const std::span<const Operation>> application_tables);
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;

  // A message from the sending document of one of the application's windows.
  void receive(const Window& window, const PageDocument& sender, std::string_view message);

  // Which document of each window may call (the backend's load callbacks keep it).
  DocumentGate& gate() { return m_gate; }
  const DocumentGate& gate() const { return m_gate; }

 private:
  void serve(const Invocation& call, const PageDocument& sender);
  const Operation* find(std::string_view name) const;

  App& m_app;
  Backend& m_backend;
  DocumentGate m_gate;
  // Every operation a page may call by name.
  std::unordered_map<std::string_view, const Operation*> m_operations;
};

// The refusal of a call that no operation serves: "command <name> not found".
std::string not_found_text(std::string_view command);
// The refusal of a call whose handler threw something that is no exception:
// "command <name> failed" (an exception's own text is the refusal otherwise).
std::string failed_text(std::string_view command);

// Runs an admitted call of `operation` where its row says; `document` is the
// sending document's id. The operation (a table row) outlives the
// application. UI thread.
void dispatch(App& app, Backend& backend, const Operation& operation, const Invocation& call,
              std::string_view document);

}  // namespace shellkit
