/*
 * Two registries share one mutex: native handlers in a vector, and page registrations in a map by
 * window. Both draw their ids from one atomic counter. Dispatch copies what matches under the
 * lock, releases it, runs the native handlers and then hands the listening pages one common
 * envelope. A listener added or removed while handlers run therefore changes the next dispatch,
 * not the current one.
 */
#include "shellkit/bridge/event_bus.h"

#include <algorithm>
#include <ostream>

#include "shellkit/bridge/bridge_protocol.h"
#include "shellkit/support/json_strict.h"

namespace shellkit {

using json = nlohmann::json;

ListenerId EventBus::listen(std::string event, std::optional<WindowId> window, EventHandler handler) {
  const ListenerId id = m_next++;
  std::lock_guard lock(m_mutex);
  // The shared pointer lets dispatch go on holding a handler after its entry is erased.
  m_listeners.push_back({id, std::move(event), window, std::make_shared<EventHandler>(std::move(handler))});
  return id;
}

void EventBus::unlisten(ListenerId id) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_listeners, [&](const Listener& l) { return l.id == id; });
}

ListenerId EventBus::page_listen(WindowId window, std::string event) {
  const ListenerId id = m_next++;
  std::lock_guard lock(m_mutex);
  m_page_listeners[window].emplace(id, std::move(event));
  return id;
}

void EventBus::page_unlisten(WindowId window, ListenerId id) {
  std::lock_guard lock(m_mutex);
  // Uses find rather than operator[], which would add an empty entry for an unknown window. An id
  // registered by another window is not found here and stays.
  if (auto it = m_page_listeners.find(window); it != m_page_listeners.end()) {
    it->second.erase(id);
  }
}

void EventBus::document_gone(WindowId window) {
  std::lock_guard lock(m_mutex);
  m_page_listeners.erase(window);
}

void EventBus::window_gone(WindowId window) {
  std::lock_guard lock(m_mutex);
  m_page_listeners.erase(window);
  // An app-wide listener has an empty window, which never equals a given one, so it survives.
  std::erase_if(m_listeners, [&](const Listener& l) { return l.window == window; });
}

void EventBus::dispatch(const std::vector<WindowId>& addressed, std::string_view event, const std::string& payload_text,
                        const Deliver& deliver, std::ostream& errors) {
  std::vector<std::shared_ptr<EventHandler>> handlers;
  std::vector<WindowId> listening_pages;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& l : m_listeners) {
      if (l.event != event) {
        continue;
      }
      // App-wide listeners hear every event of the name; window listeners
      // only what reaches their window.
      if (!l.window || std::ranges::find(addressed, *l.window) != addressed.end()) {
        handlers.push_back(l.handler);
      }
    }
    for (const WindowId window : addressed) {
      const auto it = m_page_listeners.find(window);
      if (it != m_page_listeners.end() &&
          std::ranges::any_of(it->second, [&](const auto& entry) { return entry.second == event; })) {
        // A window is added once however many of its registrations match: a page with ids 4 and 7
        // both on "saved" gets one envelope.
        listening_pages.push_back(window);
      }
    }
  }
  for (const auto& handler : handlers) {
    try {
      (*handler)(payload_text);
    } catch (...) {
      errors << "shellkit: listener of " << event << " failed\n";
    }
  }
  // Without a listening page the payload is never parsed; native handlers have already had the raw
  // text.
  if (listening_pages.empty()) {
    return;
  }
  // The payload keeps the member order its sender wrote.
  using ordered = nlohmann::ordered_json;
  // Parsed once for all pages. A discarded result reaches them as a null payload, so the event
  // itself still arrives.
  const ordered payload = parse_json_bounded<ordered>(payload_text, bridge::max_message_depth);
  const ordered envelope{
      {"kind", bridge::kind_event}, {"event", event}, {"payload", payload.is_discarded() ? ordered(nullptr) : payload}};
  for (const WindowId window : listening_pages) {
    deliver(window, envelope);
  }
}

std::size_t EventBus::listener_count() const {
  std::lock_guard lock(m_mutex);
  return m_listeners.size();
}

std::size_t EventBus::page_listener_bytes(WindowId window, std::size_t per_listener) const {
  std::lock_guard lock(m_mutex);
  std::size_t bytes = 0;
  if (const auto it = m_page_listeners.find(window); it != m_page_listeners.end()) {
    for (const auto& [id, event] : it->second) {
      // With 64 per listener, "saved" and "closed" give 5 + 64 + 6 + 64 = 139; a window without
      // registrations gives 0.
      bytes += event.size() + per_listener;
    }
  }
  return bytes;
}

std::size_t EventBus::page_listener_count() const {
  std::lock_guard lock(m_mutex);
  std::size_t count = 0;
  for (const auto& [window, registrations] : m_page_listeners) {
    count += registrations.size();
  }
  return count;
}

}  // namespace shellkit
