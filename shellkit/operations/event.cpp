// The event bus as pages use it: emit to all, emit to one window, listen
// and stop listening.

#include "shellkit/app/app.h"
#include "shellkit/bridge/arguments.h"
#include "shellkit/bridge/operations.h"
#include "shellkit/operations/names.h"

namespace shellkit {

// Serves the page's side of the event bus: emitting goes to dispatch_event, while listening and
// unlistening go to m_bus under the calling window's id. A valid event name is demanded before the
// operations are told apart, so unlisten needs one too, although it finds its listener by id. True
// means that the call was answered, be it by a refusal.
bool App::serve_event_operation(const Invocation& call) {
  const auto& cmd = call.command;
  // The application-level listeners are the page's listen and unlisten
  // under the application's name.
  const bool app_listen = cmd == "app.register_listener";
  const bool app_unlisten = cmd == "app.remove_listener";
  if (!cmd.starts_with("event.") && !app_listen && !app_unlisten) {
    return false;
  }
  // Rejects the call itself when the argument is absent or no string, so whoever gets nullopt
  // returns true and must not answer again.
  const auto string_arg = [&](const char* key) -> std::optional<std::string> {
    const auto it = call.args.find(key);
    if (it == call.args.end() || !it->is_string()) {
      call.responder.reject(arguments::refusal(call.args, key, cmd, "a string"));
      return std::nullopt;
    }
    return it->get<std::string>();
  };
  auto event = string_arg("event");
  if (!event) {
    return true;
  }
  if (!operations::is_name_text(*event)) {
    call.responder.reject("invalid event name: " + *event);
    return true;
  }
  if (cmd == operations::event_emit || cmd == operations::event_emit_to) {
    std::optional<std::string> target;
    if (cmd == operations::event_emit_to) {
      target = string_arg("target");
      if (!target) {
        return true;
      }
    }
    // The payload is passed on as text and not parsed here; an absent or null one travels as the
    // text null.
    std::string payload = "null";
    if (const auto it = call.args.find("payload"); it != call.args.end() && !it->is_null()) {
      if (!it->is_string()) {
        call.responder.reject(arguments::refusal(call.args, "payload", cmd, "a string"));
        return true;
      }
      payload = it->get<std::string>();
    }
    // Without m_serving the event goes out with no source.
    std::optional<EventSource> source;
    if (m_serving != nullptr) {
      source = EventSource{call.window.id(), m_serving->id};
    }
    dispatch_event(std::move(target), std::move(*event), std::move(payload), std::move(source));
    call.responder.resolve(nullptr);
    return true;
  }
  if (cmd == operations::event_listen || app_listen) {
    call.responder.resolve(m_bus.page_listen(call.window.id(), *event));
    return true;
  }
  if (cmd == operations::event_unlisten || app_unlisten) {
    const auto it = call.args.find("id");
    if (it == call.args.end() || !it->is_number_unsigned()) {
      call.responder.reject(arguments::refusal(call.args, "id", cmd, "an unsigned integer"));
      return true;
    }
    m_bus.page_unlisten(call.window.id(), it->get<std::uint64_t>());
    call.responder.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace shellkit
