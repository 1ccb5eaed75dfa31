#pragma once
// A window of the in-memory backend: its model (what a test reads and sets:
// the web view's address and documents, the window's state, what reached its
// page) and the window object the framework drives, which answers from and
// changes that model as the window system and the engine would.
//
// UI thread only (the test's thread), as the backend.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shellkit/app/backend.h"
#include "shellkit/app/backend_window.h"

namespace shellkit::headless {

struct HeadlessWindow {
  WindowId id = 0;
  WindowSpec blueprint;
  // The web view's URL: as in the engine, it moves to a load's target (and
  // each redirect's) when the load begins, while the old document still runs.
  std::string url;
  // The top frame's committed document: it sends the page's messages.
  PageDocument document;
  // The target of a top-frame load under way, before its document exists.
  std::optional<std::string> loading;
  std::vector<std::string> history;   // every URL the web view was told to load
  std::vector<std::string> requests;  // every top-frame request that left, redirects included
  int reloads = 0;
  bool focused = false;
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  bool attention = false;  // the window asks for the user's attention
  bool responsive = true;  // its web process answers
  // The window requests the application made, in order: "unminimize",
  // "show", "focus" (or "focus token=<token>"), "navigate <url>".
  std::vector<std::string> requests_made;
  double zoom = 1.0;
  int find_bar_shown = 0;  // times the find bar was opened
  int print_dialogs = 0;   // times the print dialog was opened
  double scale_factor = 1.0;
  Position position;
  Size size;
  WindowTraits traits;
  // The web view's area inside the window; unset: the whole inner area.
  std::optional<Rect> web_view;
  int developer_tools_toggles = 0;
  std::optional<Menu> menu;     // the window's own menu bar; unset: the application's
  std::size_t menu_builds = 0;  // how often its own bar was given
  struct Popup {
    Menu menu;
    std::optional<Position> at;  // unset: at the pointer
  };
  std::vector<Popup> popups;                // context menus shown, oldest first
  std::vector<nlohmann::json> delivered;    // envelopes that reached the page
  std::vector<std::string> delivered_text;  // the same, as the page received them
  // Permission questions shown in the window and not answered yet, oldest
  // first; a new document takes them away unanswered.
  struct Prompt {
    PermissionKind kind;
    std::string origin;
  };
  std::vector<Prompt> prompts;
};

// Calls the test makes the backend refuse (HeadlessDriver::failures).
struct HeadlessFailures {
  bool create_window = false;
  bool set_menu = false;
  bool set_zoom = false;
  bool is_focused = false;
  bool displays = false;
  bool hide = false;
  std::optional<std::string> fail_label;  // restrict window failures to one label
};

class HeadlessBackend;

class HeadlessNativeWindow final : public BackendWindow {
 public:
  HeadlessNativeWindow(HeadlessBackend& backend, HeadlessWindow model)
      : m_backend(backend), m_model(std::move(model)) {}

  HeadlessWindow& model() { return m_model; }
  const HeadlessWindow& model() const { return m_model; }

  // The close button's question to the framework, then the window goes
  // unless it is kept open.
  Status request_close() override;
  Result<std::string> url() const override;
  // Decided later, from the loop, as any top-frame navigation.
  Status navigate(const std::string& url) override;
  Status reload() override;
  Status set_zoom(double factor) override;
  Result<double> zoom() const override;
  Result<bool> is_focused() const override;
  // Recorded as "focus", or "focus token=<token>" under a token.
  Status set_focus(const std::optional<std::string>& activation_token) override;
  Status show() override;
  Status hide() override;
  Result<bool> is_visible() const override;
  Status minimize() override;
  Status unminimize() override;
  Status request_attention(bool on) override;
  // A responsive page answers at once, a stuck one (HeadlessWindow::responsive)
  // when the wait is over.
  void check_responsive(std::chrono::milliseconds within, std::function<void(bool)> answer) override;
  Result<bool> is_minimized() const override;
  Status maximize() override;
  Status toggle_maximize() override;
  Result<bool> is_maximized() const override;
  Result<Position> outer_position() const override;
  Result<Size> outer_size() const override;
  Result<Position> inner_position() const override;
  Result<Size> inner_size() const override;
  Result<double> scale_factor() const override;
  Status set_inner_size(Size physical) override;
  Status set_outer_position(Position physical) override;
  Status center() override;
  Result<std::string> title() const override;
  Status start_dragging() override;
  Result<WindowTraits> traits() const override;
  Result<Rect> web_view_bounds() const override;
  Status toggle_developer_tools() override;
  Status show_find_bar() override;
  Status print() override;
  // Kept in the model (HeadlessWindow::menu, popups).
  Status set_window_menu(const std::optional<Menu>& menu) override;
  Status popup_menu(const Menu& menu, std::optional<Position> position) override;
  Status deliver_to_page(const std::string& message) override;

 private:
  // Whether the test's failure injection (HeadlessBackend::failures) refuses this call.
  bool fails(bool flag) const;

  HeadlessBackend& m_backend;  // outlives its windows: it owns them
  HeadlessWindow m_model;
};

}  // namespace shellkit::headless
