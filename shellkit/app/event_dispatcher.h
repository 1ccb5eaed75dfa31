#pragma once
// The application's events: the bus of native and page listeners, and the
// dispatch of one event to the windows it is addressed to, naming the page
// document that emitted it while its native listeners run. UI thread.

#include <iosfwd>
#include <optional>
#include <string>

#include "shellkit/app/window_registry.h"
#include "shellkit/bridge/event_bus.h"

namespace shellkit {

// The page document that emitted an event.
struct EventSource {
  WindowId window = 0;
  std::string document;  // the document's id (backend.h, PageDocument)
  bool operator==(const EventSource&) const = default;
};

class EventDispatcher {
 public:
  EventDispatcher(const WindowRegistry& windows, EventBus::Deliver deliver, std::ostream* const& errors)
      : m_windows(windows), m_deliver(std::move(deliver)), m_errors(errors) {}

  EventBus& bus() { return m_bus; }
  const EventBus& bus() const { return m_bus; }

  // To all windows, or to the one with the target label.
  void dispatch(const std::optional<std::string>& target, const std::string& event, const std::string& payload_text,
                std::optional<EventSource> source);

  // While a native listener runs: the page document that emitted the event
  // it hears; nullopt for an event emitted by native code.
  const std::optional<EventSource>& source() const { return m_source; }

 private:
  const WindowRegistry& m_windows;
  EventBus::Deliver m_deliver;
  std::ostream* const& m_errors;
  EventBus m_bus;
  std::optional<EventSource> m_source;
};

}  // namespace shellkit
