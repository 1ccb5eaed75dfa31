#pragma once
// The application's windows: each one's id, label, hooks and the backend's
// window object, behind one lock.
// Any thread; nothing is called while the lock is held.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shellkit/app/backend.h"
#include "shellkit/url/url.h"

namespace shellkit {

class Window;

// Per-window hooks given at creation.
struct WindowHooks {
  // Each top-frame navigation, when it starts and at each redirect, before
  // its request leaves; true lets it proceed. Unset allows all. A URL that
  // does not parse is cancelled before the hook is asked.
  std::function<bool(const url::Url&)> on_navigation;
  // Every phase of each top-frame load (backend.h, PageLoadPhase).
  std::function<void(const Window&, std::string_view url, PageLoadPhase)> on_page_load;
  // The window's engine process ended (backend.h): its document and that
  // document's listeners are gone already when this runs. Unset: the window
  // stays as the engine left it.
  std::function<void(const Window&)> on_web_process_terminated;
};

struct WindowRecord {
  std::string label;
  WindowHooks hooks;
  // The backend's window, held weakly: the backend lets it go when the
  // window is destroyed.
  std::weak_ptr<BackendWindow> native;
};

class WindowRegistry {
 public:
  // Adds a window under a fresh id; fails when a window has the label already.
  std::expected<WindowId, std::string> add(const std::string& label, WindowHooks hooks);
  // The backend's window made for an added id.
  void set_native(WindowId id, std::weak_ptr<BackendWindow> native);
  void remove(WindowId id);

  // A copy of the window's record; nullopt for a window the registry does not hold.
  std::optional<WindowRecord> record(WindowId id) const;
  std::optional<std::string> label(WindowId id) const;
  // The backend's window; an expired handle for an id the registry does not hold.
  std::weak_ptr<BackendWindow> native(WindowId id) const;
  std::optional<WindowId> find(std::string_view label) const;
  // Every window's id and label, in creation order.
  std::vector<std::pair<WindowId, std::string>> all() const;
  // The windows an event is for: every window, or the one with the label.
  std::vector<WindowId> addressed(const std::optional<std::string>& label) const;

 private:
  mutable std::mutex m_mutex;
  std::map<WindowId, WindowRecord> m_windows;  // ids grow with creation
  WindowId m_next = 1;
};

}  // namespace shellkit
