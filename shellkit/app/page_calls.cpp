#include "shellkit/app/page_calls.h"

#include "shellkit/app/app.h"

namespace shellkit {

PageCalls::PageCalls(App& app, Backend& backend, const Capability& capability,
                     std::span<const std::span<const Operation>> tables,
                     std::span<const std::unique_ptr<Service>> services, const CommandHandler& commands)
    : m_app(app), m_backend(backend), m_gate(capability), m_commands(commands) {
  const auto index = [this](std::span<const Operation> table) {
    for (const Operation& operation : table) {
      if (operation.serve) {
        m_operations.emplace(operation.name, &operation);
      }
    }
  };
  for (const auto table : tables) {
    index(table);
  }
  for (const auto& service : services) {
    index(service->operations());
  }
}

void PageCalls::receive(const Window& window, const PageDocument& sender, std::string_view message) {
  if (auto admitted = m_gate.admit(m_app.weak_from_this(), window.id(), window.label(), sender, message)) {
    serve(Invocation{std::move(admitted->command), std::move(admitted->args), window, std::move(admitted->responder)},
          sender);
  }
}

void PageCalls::serve(const Invocation& call, const PageDocument& sender) {
  try {
    if (const auto it = m_operations.find(call.command); it != m_operations.end()) {
      it->second->serve(PageCall{m_app, m_backend, call, sender.id});
      return;
    }
    if (m_commands && m_commands(m_app.shared_from_this(), call)) {
      return;
    }
    call.responder.reject("command " + call.command + " not found");
  } catch (const std::exception& e) {
    call.responder.reject(e.what());
  } catch (...) {
    call.responder.reject("command " + call.command + " failed");
  }
}

}  // namespace shellkit
