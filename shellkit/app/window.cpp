/*
 * Forwards each call on a window handle to the backend, after checking that there is still
 * something to call. Most methods pass a small lambda to on_native, which locks the application,
 * looks the id up in it, locks the native window and only then runs the lambda; display queries go
 * through on_backend, which needs no native window. The handle itself holds just weak pointers, an
 * id and a label, so it keeps neither application nor window alive. Failures come back as error
 * values in the lambda's own result type.
 */
#include "shellkit/app/window.h"

#include <cmath>

#include "shellkit/app/app.h"

namespace shellkit {

namespace {

// Used when the application has gone or no longer knows the id; a native window that has expired
// is reported with backend_window_gone instead.
const std::string gone = "the window no longer exists";

}  // namespace

// Every call goes to the window of a living application; a window the
// registry no longer holds, or the backend no longer has, fails softly.
template <typename Fn>
auto Window::on_native(Fn&& fn) const {
  // The locked pointers stay in local variables until fn returns, so neither the application nor
  // the native window can be destroyed in the middle of the call, even if fn sets off a close.
  auto a = m_app.lock();
  using Answer = decltype(fn(std::declval<BackendWindow&>()));
  // The application is asked before the native pointer is locked, so a window it has dropped
  // counts as gone even while something else still keeps the backend's object alive.
  if (!a || !a->get_window(m_id)) {
    // Answer is whatever fn returns, so fn must return a type that can be built from an unexpected
    // string, such as Result or Status.
    return Answer(std::unexpected(gone));
  }
  const auto native = m_native.lock();
  if (!native) {
    return Answer(std::unexpected(std::string(backend_window_gone)));
  }
  return fn(*native);
}

// Leaves m_native alone, so it still answers when the native window has expired but the
// application knows the id. Like on_native it has a deduced return type, so its definition has to
// stand above its callers.
template <typename Fn>
auto Window::on_backend(Fn&& fn) const {
  auto a = m_app.lock();
  using Answer = decltype(fn(std::declval<Backend&>()));
  if (!a || !a->get_window(m_id)) {
    return Answer(std::unexpected(gone));
  }
  return fn(a->backend());
}

Window::Window(std::weak_ptr<App> app, WindowId id, std::string label, std::weak_ptr<BackendWindow> native)
    : m_app(std::move(app)), m_id(id), m_label(std::move(label)), m_native(std::move(native)) {}

std::shared_ptr<App> Window::app() const { return m_app.lock(); }

// Looks only at the application's record, not at the native window, so a true here does not rule
// out that a following call fails with backend_window_gone.
bool Window::exists() const {
  auto a = app();
  return a && a->get_window(m_id).has_value();
}

Result<std::string> Window::url() const {
  return on_native([&](BackendWindow& w) { return w.url(); });
}
// The backend gets the serialized form of the already parsed address, not the text a caller
// started from.
Status Window::navigate(const url::Url& url) const {
  return on_native([&](BackendWindow& w) { return w.navigate(url.href()); });
}
Status Window::reload() const {
  return on_native([&](BackendWindow& w) { return w.reload(); });
}
Status Window::set_zoom(double factor) const {
  return on_native([&](BackendWindow& w) { return w.set_zoom(factor); });
}
Result<double> Window::zoom() const {
  return on_native([&](BackendWindow& w) { return w.zoom(); });
}
Result<bool> Window::is_focused() const {
  return on_native([&](BackendWindow& w) { return w.is_focused(); });
}
Status Window::set_focus(const std::optional<std::string>& activation_token) const {
  return on_native([&](BackendWindow& w) { return w.set_focus(activation_token); });
}
Status Window::show() const {
  return on_native([&](BackendWindow& w) { return w.show(); });
}
Status Window::hide() const {
  return on_native([&](BackendWindow& w) { return w.hide(); });
}
Result<bool> Window::is_visible() const {
  return on_native([&](BackendWindow& w) { return w.is_visible(); });
}
Status Window::minimize() const {
  return on_native([&](BackendWindow& w) { return w.minimize(); });
}
Status Window::unminimize() const {
  return on_native([&](BackendWindow& w) { return w.unminimize(); });
}
// The lambda spells out Status because on_native needs a result that can carry an error, and a
// bare {} has no type to deduce. For a window that is gone the error is dropped and answer is
// never called, so a caller must not wait for it without a limit of its own.
void Window::check_responsive(std::chrono::milliseconds within, std::function<void(bool)> answer) const {
  (void)on_native([&](BackendWindow& w) -> Status {
    w.check_responsive(within, std::move(answer));
    return {};
  });
}
Status Window::request_attention(bool on) const {
  return on_native([&](BackendWindow& w) { return w.request_attention(on); });
}
Result<bool> Window::is_minimized() const {
  return on_native([&](BackendWindow& w) { return w.is_minimized(); });
}
Status Window::maximize() const {
  return on_native([&](BackendWindow& w) { return w.maximize(); });
}
Status Window::toggle_maximize() const {
  return on_native([&](BackendWindow& w) { return w.toggle_maximize(); });
}
Result<bool> Window::is_maximized() const {
  return on_native([&](BackendWindow& w) { return w.is_maximized(); });
}
Status Window::request_close() const {
  return on_native([&](BackendWindow& w) { return w.request_close(); });
}
Result<Position> Window::outer_position() const {
  return on_native([&](BackendWindow& w) { return w.outer_position(); });
}
Result<Size> Window::outer_size() const {
  return on_native([&](BackendWindow& w) { return w.outer_size(); });
}
Result<Position> Window::inner_position() const {
  return on_native([&](BackendWindow& w) { return w.inner_position(); });
}
Result<Size> Window::inner_size() const {
  return on_native([&](BackendWindow& w) { return w.inner_size(); });
}
Result<double> Window::scale_factor() const {
  return on_native([&](BackendWindow& w) { return w.scale_factor(); });
}
Status Window::set_inner_size(Size physical) const {
  return on_native([&](BackendWindow& w) { return w.set_inner_size(physical); });
}
// Moves the outer frame, so the value to compare with afterwards is outer_position, not
// inner_position.
Status Window::set_position(Position physical) const {
  return on_native([&](BackendWindow& w) { return w.set_outer_position(physical); });
}
Status Window::center() const {
  return on_native([&](BackendWindow& w) { return w.center(); });
}
Result<std::string> Window::title() const {
  return on_native([&](BackendWindow& w) { return w.title(); });
}
Status Window::start_dragging() const {
  return on_native([&](BackendWindow& w) { return w.start_dragging(); });
}
Result<WindowTraits> Window::traits() const {
  return on_native([&](BackendWindow& w) { return w.traits(); });
}
Result<Rect> Window::web_view_bounds() const {
  return on_native([&](BackendWindow& w) { return w.web_view_bounds(); });
}
Status Window::toggle_developer_tools() const {
  return on_native([&](BackendWindow& w) { return w.toggle_developer_tools(); });
}
Status Window::show_find_bar() const {
  return on_native([&](BackendWindow& w) { return w.show_find_bar(); });
}
Status Window::print() const {
  return on_native([&](BackendWindow& w) { return w.print(); });
}
// With the application gone this answers true, unlike the other calls, which report an error; the
// positioning calls themselves then fail.
bool Window::placeable() const {
  auto a = app();
  return !a || a->places_windows();
}
Result<std::vector<Display>> Window::displays() const {
  return on_backend([&](Backend& b) { return b.displays(); });
}
Result<std::optional<Display>> Window::primary_display() const {
  return on_backend([&](Backend& b) { return b.primary_display(); });
}

Status Window::set_size(LogicalSize size) const {
  const auto scale = scale_factor();
  // Without a scale factor there is no physical size to compute, so the error is passed on and the
  // window keeps its size.
  if (!scale) {
    return std::unexpected(scale.error());
  }
  // Rounds to the nearest pixel rather than cutting off: 800 x 600 at 1.25 gives 1000 x 750, and a
  // width of 333 at 1.5 is 499.5 and becomes 500.
  return set_inner_size(Size{static_cast<std::uint32_t>(std::lround(size.width * *scale)),
                             static_cast<std::uint32_t>(std::lround(size.height * *scale))});
}

// Returns 0 when the application is gone, and the handler is then dropped unregistered. The
// listener is tied to the window's id, not to this handle, so it outlives the handle's copies.
ListenerId Window::listen(std::string event, EventHandler handler) const {
  auto a = app();
  if (!a) {
    return 0;
  }
  return a->listen_window(m_id, std::move(event), std::move(handler));
}

}  // namespace shellkit
