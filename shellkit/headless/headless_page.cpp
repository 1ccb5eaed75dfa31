// The page driver: what a test does as the page in a window (calls, events,
// raw bridge messages) and what the page has received.

#include "shellkit/headless/headless_driver.h"

#include <ranges>

#include "shellkit/bridge/bridge_protocol.h"
#include "shellkit/headless/headless_backend.h"

namespace shellkit::headless {

using json = nlohmann::json;

// The id comes from the same counter that invoke_from uses, whatever the window. It is taken even
// when no window has the label, so a returned id does not prove that the message went out.
std::uint64_t HeadlessDriver::invoke(std::string_view label, std::string_view command, const json& args) {
  const std::uint64_t id = m_next_call++;
  // A page's text is always UTF-8: what is not becomes U+FFFD, as in the engine.
  page_message(label, json{{"kind", bridge::kind_invoke}, {"id", id}, {"cmd", command}, {"args", args}}.dump(
                          -1, ' ', false, json::error_handler_t::replace));
  return id;
}

// Gives nullopt both for an unknown label and for a call whose reply has not been delivered yet.
std::optional<json> HeadlessDriver::reply(std::string_view label, std::uint64_t call_id) const {
  const auto* w = window(label);
  if (w == nullptr) {
    return std::nullopt;
  }
  // Newest first: the reply asked for is most often the last one delivered.
  for (const auto& envelope : std::views::reverse(w->delivered)) {
    if (envelope.value("kind", "") == bridge::kind_reply && envelope.value("id", std::uint64_t{0}) == call_id) {
      return envelope;
    }
  }
  return std::nullopt;
}

// The reply is looked up once, after the drain. A call still unanswered by then gives nullopt and
// its id is lost to the caller; use invoke and a later reply for such a call.
std::optional<json> HeadlessDriver::call(std::string_view label, std::string_view command, const json& args) {
  const auto id = invoke(label, command, args);
  m_backend.drain();
  return reply(label, id);
}

// The payload travels as a JSON string and is not parsed here: the text {"a":1} arrives as those
// seven characters, not as an object.
void HeadlessDriver::page_emit(std::string_view label, std::string_view event, std::string payload_text) {
  invoke(label, "event.emit", json{{"event", event}, {"payload", std::move(payload_text)}});
}

void HeadlessDriver::page_emit_to(std::string_view label, std::string_view target, std::string_view event,
                                  std::string payload_text) {
  invoke(label, "event.emit_to", json{{"target", target}, {"event", event}, {"payload", std::move(payload_text)}});
}

void HeadlessDriver::page_listen(std::string_view label, std::string_view event) {
  invoke(label, "event.listen", json{{"event", event}});
}

// The text is passed on unparsed, so a test can send malformed envelopes. The sender is the
// window's committed document, even while a new load is under way.
void HeadlessDriver::page_message(std::string_view label, std::string_view raw_envelope) {
  const auto* w = window(label);
  if (w != nullptr && m_backend.m_events) {
    m_backend.m_events->on_page_message(w->id, w->document, raw_envelope);
  }
}

// Differs from invoke in the sender: the caller names the document instead of the window's current
// one being used.
std::uint64_t HeadlessDriver::invoke_from(std::string_view label, const PageDocument& sender, std::string_view command,
                                          const json& args) {
  const std::uint64_t id = m_next_call++;
  const auto* w = window(label);
  if (w != nullptr && m_backend.m_events) {
    m_backend.m_events->on_page_message(
        w->id, sender,
        json{{"kind", bridge::kind_invoke}, {"id", id}, {"cmd", command}, {"args", args}}.dump(
            -1, ' ', false, json::error_handler_t::replace));
  }
  return id;
}

std::vector<json> HeadlessDriver::page_events(std::string_view label, std::string_view event) const {
  std::vector<json> events;
  if (const auto* w = window(label)) {
    for (const auto& envelope : w->delivered) {
      // An empty event name selects every event; the copies keep the order of delivery.
      if (envelope.value("kind", "") == bridge::kind_event && (event.empty() || envelope.value("event", "") == event)) {
        events.push_back(envelope);
      }
    }
  }
  return events;
}

void HeadlessDriver::clear_page_events(std::string_view label) {
  if (auto* w = window(label)) {
    // Replies stay, so reply still finds earlier calls after the events are cleared.
    std::erase_if(w->delivered, [](const json& e) { return e.value("kind", "") == bridge::kind_event; });
  }
}

}  // namespace shellkit::headless
