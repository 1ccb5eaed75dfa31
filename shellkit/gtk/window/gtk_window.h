#pragma once
// One native window: a GtkApplicationWindow holding a WebKitWebView, with
// its page relay, its hooks into the framework and its geometry.
//
// UI thread only. The window reports to BackendEvents and, once GTK has
// destroyed it, to the on_gone callback, which is expected to delete it; no
// member is touched after that call.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shellkit/app/backend.h"
#include "shellkit/app/backend_window.h"
#include "shellkit/app/rendering_path.h"
#include "shellkit/downloads/download_gestures.h"
#include "shellkit/gtk/bridge/gtk_page_relay.h"
#include "shellkit/gtk/gtk_handles.h"
#include "shellkit/gtk/window/gtk_application_menus.h"
#include "shellkit/gtk/window/gtk_download_bar.h"
#include "shellkit/gtk/window/gtk_find_bar.h"
#include "shellkit/gtk/window/gtk_permission_prompts.h"
#include "shellkit/gtk/window/gtk_tab_focus.h"
#include "shellkit/navigation/top_frame_loads.h"

namespace shellkit::gtk {

// Debugging aids, on standard output: the pages' console messages, the
// engine's actions each context menu offers, each count the find bar shows.
struct WindowDebugAids {
  bool web_console = false;
  bool context_menu_trace = false;
  bool find_trace = false;
};

// What the backend gives every window beside its blueprint: the texts of
// its download bar, permission prompts and find bar and the application's
// side of its menus (all outliving the window), whether the engine offers made-up capture devices instead of real ones
// (tests), the debugging aids and the backend's hooks.
struct WindowEnvironment {
  const UiTexts& texts;
  const FindBarTexts& find_texts;
  ApplicationMenus& menus;
  bool mock_capture_devices = false;
  WindowDebugAids debug;
  // Each key press in the page that types a character, before the page
  // gets it.
  std::function<void()> on_key_press;
  // Once the page is asked for, before the window is built: work the
  // window needs but the page request should not wait for.
  std::function<void()> on_page_requested;
  // Adds the spelling part to a text field's context menu.
  std::function<void(WebKitContextMenu*)> add_spelling_menu;
};

class NativeWindow final : public BackendWindow, public std::enable_shared_from_this<NativeWindow> {
 public:
  using GoneCallback = std::function<void(WindowId)>;

  // Builds, shows and starts loading the window. The events outlive it.
  // rule: the application's top-frame rule, checked again on each top-frame
  // response (the engine's guard applied it to the requests). compositing:
  // the rendering path chosen for this process.
  NativeWindow(GtkApplication* app, WebKitWebContext* context, Compositing compositing, WindowId id,
               const WindowSpec& blueprint, BackendEvents& events, const std::optional<NavigationRule>& rule,
               GoneCallback on_gone, const WindowEnvironment& environment);
  // Destroys the native window if GTK has not already; reports nothing.
  ~NativeWindow() override;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  GtkWindow* gtk_window() const { return GTK_WINDOW(m_window.get()); }
  WebKitWebView* web_view() const { return m_view.get(); }
  // The address of the top frame's committed document; empty before the first.
  const std::string& document_uri() const { return m_loads.document_uri(); }
  DownloadBar* download_bar() const { return m_download_bar.get(); }
  // Whether the navigation action that became a download of uri followed a
  // user gesture (download_gestures.h); uses that action up.
  bool take_download_gesture(std::string_view uri);
  // Whether the user started this download from the window's context menu
  // (Download Linked File); uses it up.
  bool take_menu_download(WebKitDownload* download);
  // Saves what a link points to, as the user asked from the context menu.
  void download_link(const std::string& uri);
  // Shows the application's bar again, unless the window has its own.
  void application_menu_changed();

  Status request_close() override;
  Result<std::string> url() const override;
  Status navigate(const std::string& url) override;
  Status reload() override;
  Status set_zoom(double factor) override;
  Result<double> zoom() const override;
  Result<bool> is_focused() const override;
  // Under the token (X11 startup notification or Wayland activation) when given.
  Status set_focus(const std::optional<std::string>& activation_token) override;
  Status show() override;
  Status hide() override;
  Result<bool> is_visible() const override;
  Status minimize() override;
  Status unminimize() override;
  Status request_attention(bool on) override;
  // Its next reload ends a web process that did not answer.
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
  Status deliver_to_page(const std::string& message) override;
  Status show_find_bar() override;
  void set_find_bar_texts(const FindBarTexts& texts);
  Status print() override;
  // The window owns its own bar; without one it shows the application's.
  Status set_window_menu(const std::optional<Menu>& menu) override;
  Status popup_menu(const Menu& menu, std::optional<Position> position) override;
  // Runs one of WebKit's editing commands ("Copy", "Undo", ...) on the page.
  void execute_editing_command(const char* command);

 private:
  FindBar& ensure_find_bar();
  // Shows this menu above the page (nullptr: none), replacing the one shown.
  void set_menu_model(GMenuModel* model);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_active_changed(GObject* window, GParamSpec* property, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_user_input(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_unhandled_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                  WebKitHitTestResult* hit, gpointer self);

  using Logical = std::pair<int, int>;

  bool gone() const { return m_destroyed; }
  bool iconified() const;
  Status require_alive() const;
  int scale() const;
  bool rule_allows(const std::string& uri) const;
  void remember_request(std::optional<Logical>& slot, Logical value);
  Logical client_size() const;
  Logical decorations() const;
  Logical frame_origin() const;
  void move_frame(Logical origin);

  WindowId m_id;
  BackendEvents& m_events;
  bool m_inspector_shown = false;
  bool m_ending_stuck_process = false;  // reload() ends a stuck web process
  bool m_stuck = false;                 // its process did not answer (check_responsive)
  std::optional<NavigationRule> m_rule;
  GoneCallback m_on_gone;
  std::function<void()> m_on_key_press;
  std::function<void(WebKitContextMenu*)> m_add_spelling_menu;
  GObjectPtr<GtkWidget> m_window;
  GObjectPtr<WebKitWebView> m_view;
  GtkWidget* m_layout = nullptr;    // owned by the window
  GtkWidget* m_menu_bar = nullptr;  // owned by m_layout
  ApplicationMenus& m_menus;
  std::unique_ptr<MenuBar> m_own_bar;  // the window's own menu bar; none: it shows the application's
  GObjectPtr<WebKitUserContentManager> m_content;
  std::unique_ptr<PageRelay> m_relay;
  DownloadGestures m_download_gestures;
  const UiTexts& m_texts;
  // Downloads the user asked for from the context menu, not yet started.
  std::vector<GObjectPtr<WebKitDownload>> m_menu_downloads;
  std::unique_ptr<DownloadBar> m_download_bar;
  std::unique_ptr<PermissionPrompts> m_prompts;
  std::unique_ptr<FindBar> m_find_bar;  // built at its first opening
  WindowDebugAids m_debug;
  FindBarTexts m_find_texts;
  std::unique_ptr<TabFocus> m_tab_focus;
  std::vector<SignalConnection> m_signals;
  bool m_destroyed = false;
  // The top frame's loads, and when the hook and the rule decide them.
  TopFrameLoads m_loads;
  // Where the window was when it was hidden, to bring it back there.
  std::optional<Logical> m_hidden_at;
  Logical m_min_size{0, 0};
  // Placement asked for in the current burst of calls (see remember_request).
  std::optional<Logical> m_requested_position;
  std::optional<Logical> m_requested_size;
  guint m_forget_requests = 0;
  std::optional<Position> m_reported_position;
  std::optional<Size> m_reported_size;
};

}  // namespace shellkit::gtk
