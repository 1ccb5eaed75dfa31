#pragma once
// The page-call path of the application: a page's message passes the
// document gate and the access check (bridge.h), is routed by its name to
// the operation that serves it (the framework's own tables, which App is built with, and
// the registered services' tables, operation.h) or else to the application's command
// handler, and is answered on its Responder. UI thread.

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>

#include "shellkit/app/operation.h"
#include "shellkit/bridge/bridge.h"

namespace shellkit {

class App;
class Service;
using CommandHandler = std::function<bool(const std::shared_ptr<App>&, const Invocation&)>;

class PageCalls {
 public:
  // Serves the operations of `tables` and of the services' tables.
  PageCalls(App& app, Backend& backend, const Capability& capability,
            std::span<const std::span<const Operation>> tables, std::span<const std::unique_ptr<Service>> services,
            const CommandHandler& commands);
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;

  // A message from the sending document of one of the application's windows.
  void receive(const Window& window, const PageDocument& sender, std::string_view message);

  // Which document of each window may call (the backend's load callbacks keep it).
  DocumentGate& gate() { return m_gate; }
  const DocumentGate& gate() const { return m_gate; }

 private:
  void serve(const Invocation& call, const PageDocument& sender);

  App& m_app;
  Backend& m_backend;
  DocumentGate m_gate;
  const CommandHandler& m_commands;
  // Every operation a page may call by name.
  std::unordered_map<std::string_view, const Operation*> m_operations;
};

}  // namespace shellkit
