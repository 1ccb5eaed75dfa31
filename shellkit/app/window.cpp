#include "shellkit/app/window.h"

#include <cmath>

#include "shellkit/app/app.h"

namespace shellkit {

namespace {

const std::string gone = "the window no longer exists";

}  // namespace

// Every call goes through the backend of a living application; a window the
// registry no longer holds fails softly.
template <typename Fn>
auto Window::on_backend(const std::weak_ptr<App>& weak, WindowId id, Fn&& fn) {
  auto a = weak.lock();
  using Answer = decltype(fn(std::declval<Backend&>()));
  if (!a || !a->get_window(id)) {
    return Answer(std::unexpected(gone));
  }
  return fn(a->backend());
}

Window::Window(std::weak_ptr<App> app, WindowId id, std::string label)
    : m_app(std::move(app)), m_id(id), m_label(std::move(label)) {}

std::shared_ptr<App> Window::app() const { return m_app.lock(); }

bool Window::exists() const {
  auto a = app();
  return a && a->get_window(m_id).has_value();
}

Result<std::string> Window::url() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.url(m_id); });
}
Status Window::navigate(const url::Url& url) const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.navigate(m_id, url.href()); });
}
Status Window::reload() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.reload(m_id); });
}
Status Window::set_zoom(double factor) const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.set_zoom(m_id, factor); });
}
Result<double> Window::zoom() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.zoom(m_id); });
}
Result<bool> Window::is_focused() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.is_focused(m_id); });
}
Status Window::set_focus(const std::optional<std::string>& activation_token) const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.set_focus(m_id, activation_token); });
}
Status Window::show() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.show(m_id); });
}
Status Window::hide() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.hide(m_id); });
}
Result<bool> Window::is_visible() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.is_visible(m_id); });
}
Status Window::minimize() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.minimize(m_id); });
}
Status Window::unminimize() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.unminimize(m_id); });
}
void Window::check_responsive(std::chrono::milliseconds within, std::function<void(bool)> answer) const {
  (void)on_backend(m_app, m_id, [&](Backend& b) -> Status {
    b.check_responsive(m_id, within, std::move(answer));
    return {};
  });
}
Status Window::request_attention(bool on) const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.request_attention(m_id, on); });
}
Result<bool> Window::is_minimized() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.is_minimized(m_id); });
}
Status Window::maximize() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.maximize(m_id); });
}
Result<bool> Window::is_maximized() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.is_maximized(m_id); });
}
Status Window::request_close() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.request_close(m_id); });
}
Result<Position> Window::outer_position() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.outer_position(m_id); });
}
Result<Size> Window::outer_size() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.outer_size(m_id); });
}
Result<Position> Window::inner_position() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.inner_position(m_id); });
}
Result<Size> Window::inner_size() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.inner_size(m_id); });
}
Result<double> Window::scale_factor() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.scale_factor(m_id); });
}
Status Window::set_inner_size(Size physical) const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.set_inner_size(m_id, physical); });
}
Status Window::set_position(Position physical) const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.set_outer_position(m_id, physical); });
}
Status Window::center() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.center(m_id); });
}
Status Window::show_find_bar() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.show_find_bar(m_id); });
}
Status Window::print() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.print(m_id); });
}
bool Window::placeable() const {
  auto a = app();
  return !a || a->places_windows();
}
Result<std::vector<Display>> Window::displays() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.displays(); });
}
Result<std::optional<Display>> Window::primary_display() const {
  return on_backend(m_app, m_id, [&](Backend& b) { return b.primary_display(); });
}

Status Window::set_size(LogicalSize size) const {
  const auto scale = scale_factor();
  if (!scale) {
    return std::unexpected(scale.error());
  }
  return set_inner_size(Size{static_cast<std::uint32_t>(std::lround(size.width * *scale)),
                             static_cast<std::uint32_t>(std::lround(size.height * *scale))});
}

ListenerId Window::listen(std::string event, EventHandler handler) const {
  auto a = app();
  if (!a) {
    return 0;
  }
  return a->listen_window(m_id, std::move(event), std::move(handler));
}

}  // namespace shellkit
