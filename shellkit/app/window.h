#pragma once
// A cheap handle to one window and its web view: the backend's window
// (backend_window.h), held weakly, with its id and label. Copies refer to the
// same window. Every operation on a window that is gone (or whose
// application is gone) fails softly with an error value.
//
// Threading: call on the UI thread only (from other threads, App::post first).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shellkit/app/backend.h"
#include "shellkit/bridge/event_bus.h"
#include "shellkit/url/url.h"

namespace shellkit {

class App;

class Window {
 public:
  Window(std::weak_ptr<App> app, WindowId id, std::string label, std::weak_ptr<BackendWindow> native);

  WindowId id() const { return m_id; }
  const std::string& label() const { return m_label; }
  bool exists() const;

  Result<std::string> url() const;
  // The caller has parsed and checked the address.
  Status navigate(const url::Url& url) const;
  Status reload() const;
  Status set_zoom(double factor) const;
  Result<double> zoom() const;
  Result<bool> is_focused() const;
  // activation_token: see Backend::set_focus.
  Status set_focus(const std::optional<std::string>& activation_token = std::nullopt) const;
  Status show() const;
  Status hide() const;
  Result<bool> is_visible() const;
  Status minimize() const;
  Status unminimize() const;
  // Backend::request_attention.
  Status request_attention(bool on) const;
  // Backend::check_responsive; nothing for a window that is gone.
  void check_responsive(std::chrono::milliseconds within, std::function<void(bool)> answer) const;
  Result<bool> is_minimized() const;
  Status maximize() const;
  Status toggle_maximize() const;
  Result<bool> is_maximized() const;
  Status request_close() const;
  Result<Position> outer_position() const;
  Result<Size> outer_size() const;
  Result<Position> inner_position() const;
  Result<Size> inner_size() const;
  Result<double> scale_factor() const;
  // Logical sizes are multiplied by the window's scale factor.
  Status set_size(LogicalSize size) const;
  Status set_inner_size(Size physical) const;
  Status set_position(Position physical) const;
  Status center() const;
  Result<std::string> title() const;
  Status start_dragging() const;
  Result<WindowTraits> traits() const;
  // BackendWindow::web_view_bounds.
  Result<Rect> web_view_bounds() const;
  Status toggle_developer_tools() const;
  Status show_find_bar() const;
  Status print() const;
  // Whether set_position and the positions read back mean anything (not on Wayland).
  bool placeable() const;
  Result<std::vector<Display>> displays() const;
  Result<std::optional<Display>> primary_display() const;

  // Listens for an event on this window: receives the events addressed to
  // this window's label and the events sent to all. The handler runs on the
  // UI thread and is dropped when the window is destroyed.
  ListenerId listen(std::string event, EventHandler handler) const;

  // The application, while it lives.
  std::shared_ptr<App> app() const;

  friend bool operator==(const Window& a, const Window& b) { return a.m_id == b.m_id; }

 private:
  // Runs fn with the backend's window while the application lives, still
  // holds this window and the backend has it; otherwise fails softly.
  template <typename Fn>
  auto on_native(Fn&& fn) const;
  // The same with the application's backend, for what is not the window's own.
  template <typename Fn>
  auto on_backend(Fn&& fn) const;

  std::weak_ptr<App> m_app;
  WindowId m_id;
  std::string m_label;
  std::weak_ptr<BackendWindow> m_native;
};

}  // namespace shellkit
