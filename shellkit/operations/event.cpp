// The event bus as pages use it: emit to all, emit to one window, listen
// and stop listening.

#include "shellkit/app/app.h"
#include "shellkit/app/document_budget.h"
#include "shellkit/app/names.h"
#include "shellkit/operations/groups.h"

namespace shellkit::operations {

namespace {

constexpr std::string_view event_permission = "event:default";

// The event's name: a string of name text.
struct EventName {
  arguments::Decoded<std::string> operator()(const nlohmann::json& args, std::string_view command) const {
    auto event = arguments::string("event")(args, command);
    if (event && !is_name_text(*event)) {
      return std::unexpected("invalid event name: " + *event);
    }
    return event;
  }
  arguments::Description describe() const {
    return {"event", "an event name", "required; `invalid event name: <name>` when not name text"};
  }
};
constexpr EventName event_name{};

void emit(const PageCall& c, std::optional<std::string> target, std::string event, std::string payload) {
  c.app.emit_from_page(EventSource{c.call.window.id(), std::string(c.document)}, std::move(target), std::move(event),
                       std::move(payload));
  c.responder().resolve(nullptr);
}

}  // namespace

Operation listen_operation(std::string_view name, std::string_view permission) {
  return operation(
      name, permission,
      [](const PageCall& c, const std::string& event) {
        if (auto room = room_for_texts(c, event.size() + listener_bytes, event.size()); !room) {
          c.reject(room.error());
          return;
        }
        c.responder().resolve(c.app.event_bus().page_listen(c.call.window.id(), event));
      },
      event_name);
}

Operation unlisten_operation(std::string_view name, std::string_view permission) {
  return operation(
      name, permission,
      [](const PageCall& c, const std::string&, std::uint64_t id) {
        c.app.event_bus().page_unlisten(c.call.window.id(), id);
        c.responder().resolve(nullptr);
      },
      event_name, arguments::unsigned_integer("id"));
}

std::span<const Operation> event_operations() {
  static const Operation table[] = {
      operation(
          event_emit, event_permission,
          [](const PageCall& c, std::string event, std::string payload) {
            emit(c, std::nullopt, std::move(event), std::move(payload));
          },
          event_name, arguments::string_or("payload", "null")),
      operation(
          event_emit_to, event_permission,
          [](const PageCall& c, std::string event, std::string target, std::string payload) {
            emit(c, std::move(target), std::move(event), std::move(payload));
          },
          event_name, arguments::string("target"), arguments::string_or("payload", "null")),
      listen_operation(event_listen, event_permission),
      unlisten_operation(event_unlisten, event_permission),
  };
  return table;
}

}  // namespace shellkit::operations
