// A window's operations, answered from and changing its model.

#include "shellkit/headless/headless_window.h"

#include "shellkit/headless/headless_backend.h"

namespace shellkit::headless {

using json = nlohmann::json;

bool HeadlessNativeWindow::fails(bool flag) const { return m_backend.fails(flag, m_model); }

// Success means that the question was asked, not that the window is gone: a window kept open gives
// the same status. Without an event handler the window closes.
Status HeadlessNativeWindow::request_close() {
  const WindowId id = m_model.id;
  auto* events = m_backend.m_events;
  const auto decision = events ? events->on_close_requested(id) : CloseDecision::close;
  if (decision == CloseDecision::close) {
    m_backend.destroy(id);  // this object lives on while the caller holds it
  }
  return {};
}

Result<std::string> HeadlessNativeWindow::url() const { return m_model.url; }

Status HeadlessNativeWindow::navigate(const std::string& url) {
  m_model.requests_made.push_back("navigate " + url);
  // A programmatic navigation passes the same decisions as any other; as in
  // the engine, they come later, from the loop, never inside this call.
  HeadlessBackend& backend = m_backend;
  // The task holds the window's id, not this object, because the window may be destroyed before
  // the loop runs it. The lookup then finds nothing and the navigation is dropped.
  backend.post([&backend, id = m_model.id, url] {
    if (const auto* still = backend.find(id)) {
      (void)backend.driver().user_navigate(still->blueprint.label, url);
    }
  });
  return {};
}

// Only the count changes; the URL, the history and the document stay as they are.
Status HeadlessNativeWindow::reload() {
  ++m_model.reloads;
  return {};
}

Status HeadlessNativeWindow::set_zoom(double factor) {
  // An injected failure returns before the model changes, so the old zoom factor remains.
  if (fails(m_backend.m_failures.set_zoom)) {
    return std::unexpected("zoom refused");
  }
  m_model.zoom = factor;
  return {};
}

Result<double> HeadlessNativeWindow::zoom() const { return m_model.zoom; }

Result<bool> HeadlessNativeWindow::is_focused() const {
  if (fails(m_backend.m_failures.is_focused)) {
    return std::unexpected("focus query failed");
  }
  return m_model.focused;
}

Status HeadlessNativeWindow::set_focus(const std::optional<std::string>& activation_token) {
  m_model.requests_made.push_back(activation_token ? "focus token=" + *activation_token : "focus");
  // The focused flag is not written here; the change is left to the driver's user_focus, which
  // finds the window by its label.
  m_backend.driver().user_focus(m_model.blueprint.label);
  return {};
}

Status HeadlessNativeWindow::show() {
  m_model.requests_made.push_back("show");
  m_model.visible = true;
  return {};
}

Status HeadlessNativeWindow::hide() {
  if (fails(m_backend.m_failures.hide)) {
    return std::unexpected("hide refused");
  }
  m_model.visible = false;
  // A hidden window cannot keep the focus. The flag is cleared before the event goes out, so a
  // handler that asks is_focused already sees the new state, and hiding an unfocused window
  // reports nothing. A later show does not give the focus back.
  if (m_model.focused) {
    m_model.focused = false;
    if (m_backend.m_events) {
      m_backend.m_events->on_focus_changed(m_model.id, false);
    }
  }
  return {};
}

Result<bool> HeadlessNativeWindow::is_visible() const { return m_model.visible; }

Status HeadlessNativeWindow::minimize() {
  m_model.minimized = true;
  return {};
}

Status HeadlessNativeWindow::unminimize() {
  m_model.requests_made.push_back("unminimize");
  m_model.minimized = false;
  return {};
}

void HeadlessNativeWindow::check_responsive(std::chrono::milliseconds within, std::function<void(bool)> answer) {
  // A responsive process answers at once; a stuck one is reported when the wait is over.
  const bool responsive = m_model.responsive;
  // The state is read when the question is asked and captured by value, so changing the model
  // during the wait does not change the answer. With a wait of 500 ms, a responsive window answers
  // after 0 ms and a stuck one answers false after 500 ms.
  m_backend.post_after(responsive ? std::chrono::milliseconds(0) : within,
                       [answer = std::move(answer), responsive] { answer(responsive); });
}

Status HeadlessNativeWindow::request_attention(bool on) {
  m_model.attention = on;
  return {};
}

Result<bool> HeadlessNativeWindow::is_minimized() const { return m_model.minimized; }

Status HeadlessNativeWindow::maximize() {
  m_model.maximized = true;
  return {};
}

Status HeadlessNativeWindow::toggle_maximize() {
  m_model.maximized = !m_model.maximized;
  return {};
}

Result<bool> HeadlessNativeWindow::is_maximized() const { return m_model.maximized; }
Result<Position> HeadlessNativeWindow::outer_position() const { return m_model.position; }
Result<Size> HeadlessNativeWindow::outer_size() const { return m_model.size; }
// The model has no frame around the window, so inner and outer geometry are the same, and
// set_inner_size changes what outer_size reports too.
Result<Position> HeadlessNativeWindow::inner_position() const { return outer_position(); }
Result<Size> HeadlessNativeWindow::inner_size() const { return outer_size(); }
Result<double> HeadlessNativeWindow::scale_factor() const { return m_model.scale_factor; }

Status HeadlessNativeWindow::set_inner_size(Size physical) {
  m_model.size = physical;
  return {};
}

Status HeadlessNativeWindow::set_outer_position(Position physical) {
  // Where the backend does not place windows, the call succeeds but the position stays, so success
  // alone does not prove a move.
  if (m_backend.m_places_windows) {
    m_model.position = physical;
  }
  return {};
}

Status HeadlessNativeWindow::center() {
  if (!m_backend.m_places_windows) {
    return {};
  }
  const auto& displays = m_backend.m_displays;
  const auto& primary = m_backend.m_primary;
  auto& w = m_model;
  // The display the window is on: the one holding its top-left corner, else the primary.
  const Display* on = nullptr;
  for (const auto& d : displays) {
    if (rects_touch(Rect{w.position.x, w.position.y, 1, 1}, d.rect)) {
      on = &d;
      break;
    }
  }
  // The primary is an index into the display list, so it is checked against the list's size before
  // use.
  if (on == nullptr && primary && *primary < displays.size()) {
    on = &displays[*primary];
  }
  if (on == nullptr) {
    return std::unexpected("no display");
  }
  // The subtraction is done in 64 bits so that it can go negative. A 1000 pixel wide window on an
  // 800 pixel wide display at x 0 gets x = (800 - 1000) / 2 = -100 and overhangs both sides
  // equally.
  w.position.x = static_cast<std::int32_t>(on->rect.x + (static_cast<std::int64_t>(on->rect.width) - w.size.width) / 2);
  w.position.y =
      static_cast<std::int32_t>(on->rect.y + (static_cast<std::int64_t>(on->rect.height) - w.size.height) / 2);
  return {};
}

Result<std::string> HeadlessNativeWindow::title() const { return m_model.blueprint.title; }

Status HeadlessNativeWindow::start_dragging() { return {}; }

Result<WindowTraits> HeadlessNativeWindow::traits() const { return m_model.traits; }

Result<Rect> HeadlessNativeWindow::web_view_bounds() const {
  // Without an area of its own the web view fills the window; the origin is 0, 0 because the
  // bounds are relative to the window, not the screen.
  return m_model.web_view.value_or(Rect{0, 0, m_model.size.width, m_model.size.height});
}

Status HeadlessNativeWindow::toggle_developer_tools() {
  if (!m_model.blueprint.developer_tools) {
    return std::unexpected("developer tools are off");
  }
  ++m_model.developer_tools_toggles;
  return {};
}

Status HeadlessNativeWindow::deliver_to_page(const std::string& message) {
  // Parsing comes first: text that is not JSON throws here, before either list has grown.
  m_model.delivered.push_back(json::parse(message));
  m_model.delivered_text.push_back(message);
  return {};
}

Status HeadlessNativeWindow::show_find_bar() {
  ++m_model.find_bar_shown;
  return {};
}

Status HeadlessNativeWindow::print() {
  ++m_model.print_dialogs;
  return {};
}

Status HeadlessNativeWindow::set_window_menu(const std::optional<Menu>& menu) {
  m_model.menu = menu;
  // Every call counts, also one that takes the window's own menu away with nullopt. The window and
  // the backend each keep a count.
  ++m_model.menu_builds;
  ++m_backend.m_menu_builds;
  return {};
}

Status HeadlessNativeWindow::popup_menu(const Menu& menu, std::optional<Position> position) {
  // The menu is only recorded, as a copy; nothing is chosen from it here.
  m_model.popups.push_back({menu, position});
  return {};
}

}  // namespace shellkit::headless
