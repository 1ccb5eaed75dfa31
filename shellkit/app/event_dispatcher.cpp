#include "shellkit/app/event_dispatcher.h"

#include <utility>

namespace shellkit {

void EventDispatcher::dispatch(const std::optional<std::string>& target, const std::string& event,
                               const std::string& payload_text, std::optional<EventSource> source) {
  // Which windows the event is for: all, or the one with the target label.
  const auto addressed = m_windows.addressed(target);
  // Events that listeners emit meanwhile are native ones: each dispatch
  // names its own source and gives back the outer one.
  std::swap(m_source, source);
  struct Restore {
    std::optional<EventSource>& current;
    std::optional<EventSource>& outer;
    ~Restore() { std::swap(current, outer); }
  } restore{m_source, source};
  m_bus.dispatch(addressed, event, payload_text, m_deliver, *m_errors);
}

}  // namespace shellkit
