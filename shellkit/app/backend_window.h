#pragma once
// One window of a backend with its web view: what making a window gives back
// (Backend::create_window). The backend owns it and lets it go when the
// window is destroyed (by the user, the desktop or request_close), so the
// framework holds it weakly; a window whose handle has expired is gone.
//
// UI thread only, as the backend (backend.h).

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/app/geometry.h"
#include "shellkit/menu/menu_model.h"
#include "shellkit/support/result.h"

namespace shellkit {

// The refusal of a call on a window whose handle has expired: the backend let
// the window go before the application heard of it.
inline constexpr std::string_view backend_window_gone = "no such window";

// What the window system says about a window, read from the window itself.
struct WindowTraits {
  bool fullscreen = false;
  bool always_on_top = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool enabled = true;
  friend bool operator==(const WindowTraits&, const WindowTraits&) = default;
};

class BackendWindow {
 public:
  virtual ~BackendWindow() = default;

  // Asks the window to close as its close button would: on_close_requested decides.
  virtual Status request_close() = 0;
  virtual Result<std::string> url() const = 0;
  virtual Status navigate(const std::string& url) = 0;
  virtual Status reload() = 0;
  virtual Status set_zoom(double factor) = 0;
  virtual Result<double> zoom() const = 0;
  virtual Result<bool> is_focused() const = 0;
  // Brings the window to the front with the keyboard focus. Under the
  // activation token of another program's user action (a click on a desktop
  // notification), where one was handed over and the backend can use it,
  // the window may come to the front past the desktop's focus-stealing
  // prevention.
  virtual Status set_focus(const std::optional<std::string>& activation_token) = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Status minimize() = 0;
  virtual Status unminimize() = 0;
  // The window asks for the user's attention, or stops asking: the urgency
  // hint on X11 (taskbars flash it), whatever the toolkit offers elsewhere.
  virtual Status request_attention(bool on) = 0;
  // Asks the window's web process for an answer; answer(true) when it comes
  // within `within`, else answer with the engine's own responsiveness
  // report. Answered once, later, on the UI thread; nothing for a window
  // that is gone.
  virtual void check_responsive(std::chrono::milliseconds within, std::function<void(bool)> answer) = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Status maximize() = 0;
  virtual Status toggle_maximize() = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<Position> outer_position() const = 0;
  virtual Result<Size> outer_size() const = 0;
  virtual Result<Position> inner_position() const = 0;
  virtual Result<Size> inner_size() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Status set_inner_size(Size physical) = 0;
  virtual Status set_outer_position(Position physical) = 0;
  // Centres the window on the display it is on.
  virtual Status center() = 0;
  virtual Result<std::string> title() const = 0;
  virtual Status start_dragging() = 0;
  virtual Result<WindowTraits> traits() const = 0;
  // The web view's own area: physical pixels, its position relative to the
  // window's inner (client) area, which may also hold a menu bar.
  virtual Result<Rect> web_view_bounds() const = 0;
  // Opens the engine's developer tools for the window's page, or closes
  // them when open. Only for windows made with developer_tools.
  virtual Status toggle_developer_tools() = 0;

  // Opens the window's find bar with the keyboard in it (the text already
  // there selected). Enter and Shift+Enter go to the next and previous
  // match, Escape closes it.
  virtual Status show_find_bar() = 0;
  // Opens the print dialog for the window's page; the page prints when the
  // user confirms. Returns at once.
  virtual Status print() = 0;

  // The window's own menu bar; nullopt: the application's again
  // (Backend::set_menu). Its items are reported like the application's
  // (BackendEvents::on_menu_item).
  virtual Status set_window_menu(const std::optional<Menu>& menu) = 0;
  // Shows menu as a context menu over the window: at position (logical
  // pixels in the window's inner area), else at the pointer. Activations are
  // reported like the menu bar's (on_menu_item). One pop-up at a time in the
  // application: a new one, over any window, takes the last one's place.
  virtual Status popup_menu(const Menu& menu, std::optional<Position> position) = 0;

  // Delivers one JSON envelope to the window's top-frame bridge.
  virtual Status deliver_to_page(const std::string& message) = 0;
};

}  // namespace shellkit
