/*
 * Takes a page's message to its handler: receive() has the gate admit it, serve() finds the
 * command's row in an index filled by the constructor, and dispatch() runs that row at once or
 * hands it to an executor. On either path run() turns a throw into a rejection. The index and the
 * spawned tasks point into the operation tables, so the rows must stay where they are.
 */
#include "shellkit/app/page_calls.h"

#include "shellkit/app/app.h"

namespace shellkit {

namespace {

// Runs the operation's handler; a handler that throws rejects the call.
void run(const Operation& operation, const PageCall& call) {
  try {
    operation.serve(call);
  } catch (const std::exception& e) {
    call.reject(e.what());
  } catch (...) {
    call.reject(failed_text(call.call.command));
  }
}

}  // namespace

std::string not_found_text(std::string_view command) { return "command " + std::string(command) + " not found"; }

std::string failed_text(std::string_view command) { return "command " + std::string(command) + " failed"; }

PageCalls::PageCalls(App& app, Backend& backend, const Capability& capability,
                     std::span<const std::span<const Operation>> tables,
                     std::span<const std::unique_ptr<Service>> services,
                     std::span<const std::span<const Operation>> application_tables)
    : m_app(app), m_backend(backend), m_gate(capability, [this](std::string_view name) -> const ScopeArgument* {
        // m_operations is declared after m_gate and does not exist yet while the gate is built, so
        // this lookup may run only once construction is over.
        const Operation* operation = find(name);
        return operation != nullptr ? operation->scope : nullptr;
      }) {
  const auto index = [this](std::span<const Operation> table) {
    for (const Operation& operation : table) {
      // Rows without a handler stay out of the index, so a call that a capability admits by such a
      // name still ends in serve() as "not found".
      if (operation.serve) {
        // emplace keeps an existing entry: for a name listed twice the first row wins, in the
        // order `tables`, services, application.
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
  for (const auto table : application_tables) {
    index(table);
  }
}

const Operation* PageCalls::find(std::string_view name) const {
  const auto it = m_operations.find(name);
  return it != m_operations.end() ? it->second : nullptr;
}

void PageCalls::receive(const Window& window, const PageDocument& sender, std::string_view message) {
  if (auto admitted = m_gate.admit(m_app.weak_from_this(), window.id(), window.label(), sender, message)) {
    serve(Invocation{std::move(admitted->command), std::move(admitted->args), window, std::move(admitted->responder)},
          sender);
  }
}

void PageCalls::serve(const Invocation& call, const PageDocument& sender) {
  const Operation* operation = find(call.command);
  if (operation == nullptr) {
    call.responder.reject(not_found_text(call.command));
    return;
  }
  dispatch(m_app, m_backend, *operation, call, sender.id);
}

void dispatch(App& app, Backend& backend, const Operation& operation, const Invocation& call,
              std::string_view document) {
  if (operation.execution == Execution::ui_thread) {
    run(operation, PageCall{app, backend, call, document});
    return;
  }
  // The caller's page is not held up while the task runs. The task holds the
  // application only while it runs; a task that outlives it does nothing.
  Executor& executor = operation.execution == Execution::async_runtime ? app.async_runtime() : app.blocking_pool();
  // The task may start after the caller has returned, so it copies the call and turns the
  // document's view into a string. The backend pointer is used only while the lock below holds the
  // application.
  executor.spawn([weak = app.weak_from_this(), backend = &backend, operation = &operation, call,
                  document = std::string(document)] {
    if (const auto alive = weak.lock()) {
      run(*operation, PageCall{*alive, *backend, call, document});
    }
  });
}

}  // namespace shellkit
