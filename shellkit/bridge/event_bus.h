#pragma once
// The event bus: named events with JSON payloads, to native listeners (app-
// wide or window-scoped) and to the pages that listen for them.
//
// Threading: listen, unlisten and the page registrations from any thread;
// dispatch on the UI thread only. Handlers run without any lock held, so they
// may emit, listen or unlisten themselves.

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shellkit/support/window_id.h"

namespace shellkit {

using ListenerId = std::uint64_t;
// A native listener: receives the event's payload as JSON text.
using EventHandler = std::function<void(std::string_view payload)>;

class EventBus {
 public:
  using Deliver = std::function<void(WindowId, const nlohmann::ordered_json& envelope)>;

  // A native listener for every event of that name (window empty), or for
  // the events addressed to one window and those sent to all.
  ListenerId listen(std::string event, std::optional<WindowId> window, EventHandler handler);
  void unlisten(ListenerId id);

  // A page's own registrations; they end with its document.
  ListenerId page_listen(WindowId window, std::string event);
  void page_unlisten(WindowId window, ListenerId id);
  void document_gone(WindowId window);
  // Everything of the window: its native listeners and its page's registrations.
  void window_gone(WindowId window);

  // UI thread. Runs the native listeners of the event that the addressed
  // windows (all windows, or the target's) reach, then delivers an "event"
  // envelope to each addressed page that listens for it. A handler that
  // throws is reported on errors; the others still run.
  void dispatch(const std::vector<WindowId>& addressed, std::string_view event, const std::string& payload_text,
                const Deliver& deliver, std::ostream& errors);

  // How many native listeners, and page registrations over all windows, are held.
  std::size_t listener_count() const;
  std::size_t page_listener_count() const;
  // What the window's page listeners hold: their events' names and
  // `per_listener` bytes for each.
  std::size_t page_listener_bytes(WindowId window, std::size_t per_listener = 64) const;

 private:
  struct Listener {
    ListenerId id;
    std::string event;
    std::optional<WindowId> window;
    std::shared_ptr<EventHandler> handler;
  };

  std::atomic<ListenerId> m_next{1};
  mutable std::mutex m_mutex;
  std::vector<Listener> m_listeners;
  std::map<WindowId, std::map<ListenerId, std::string>> m_page_listeners;  // window -> id -> event
};

}  // namespace shellkit
