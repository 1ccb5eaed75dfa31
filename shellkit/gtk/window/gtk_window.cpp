#include "shellkit/gtk/window/gtk_window.h"

#include <algorithm>
#include <cmath>

#include "shellkit/app/document_start_bundle.h"
#include "shellkit/app/ui_texts.h"
#include "shellkit/bridge/bridge_protocol.h"
#include "shellkit/bridge/page_script.h"
#include "shellkit/gtk/window/gtk_focus_time.h"
#include "shellkit/gtk/window/gtk_print.h"
#include "shellkit/gtk/window/gtk_responsiveness.h"
#include "shellkit/gtk/window/gtk_window_common.h"
#include "shellkit/support/startup_trace.h"

namespace shellkit::gtk {

namespace {
using window_common::view_uri;
using window_common::window_gone;
}  // namespace

NativeWindow::NativeWindow(GtkApplication* app, WebKitWebContext* context, Compositing compositing, WindowId id,
                           const WindowSpec& blueprint, BackendEvents& events,
                           const std::optional<NavigationRule>& rule, GoneCallback on_gone,
                           const WindowEnvironment& environment)
    : m_id(id),
      m_events(events),
      m_rule(rule),
      m_on_gone(std::move(on_gone)),
      m_on_key_press(environment.on_key_press),
      m_add_spelling_menu(environment.add_spelling_menu),
      m_menus(environment.menus),
      m_texts(environment.texts),
      m_debug(environment.debug),
      m_loads([this](const std::string& uri) { return m_events.on_navigation(m_id, uri); },
              [this](const std::string& uri) { return rule_allows(uri); }) {
  m_content = adopt(webkit_user_content_manager_new());
  // The relay, in its own world, first; the page's world's one script below
  // opens with the page API, so it exists for the scripts after it.
  m_relay = std::make_unique<PageRelay>(m_content.get(),
                                        [this](const PageDocument& sender, std::optional<std::string_view> envelope) {
                                          if (gone()) {
                                            return;
                                          }
                                          if (envelope) {
                                            m_events.on_page_message(m_id, sender, *envelope);
                                          } else {
                                            m_events.on_document_ready(m_id, sender);
                                          }
                                        });
  // The page's world gets one script: the page API, then the window's own
  // scripts in their order.
  std::vector<std::string> page_scripts;
  page_scripts.reserve(blueprint.document_start_scripts.size() + 1);
  page_scripts.push_back(fill_text(bridge_scripts::page_api, bridge::page_api_placeholder, blueprint.page_api_name));
  page_scripts.insert(page_scripts.end(), blueprint.document_start_scripts.begin(),
                      blueprint.document_start_scripts.end());
  add_document_start_script(m_content.get(), document_start_bundle(page_scripts));

  GObjectPtr<WebKitSettings> settings = adopt(webkit_settings_new());
  if (!blueprint.user_agent.empty()) {
    webkit_settings_set_user_agent(settings.get(), blueprint.user_agent.c_str());
  }
  // No back/forward cache: going back loads the page afresh, so every
  // document the window shows started in it, with its own bridge, listeners
  // and readiness watch, instead of coming back frozen from before.
  webkit_settings_set_enable_page_cache(settings.get(), FALSE);
  webkit_settings_set_enable_developer_extras(settings.get(), blueprint.developer_tools ? TRUE : FALSE);
  if (compositing == Compositing::off) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // Camera, microphone and screen capture for the pages that are allowed
  // them (PermissionPrompts decides who is).
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings.get(), environment.mock_capture_devices ? TRUE : FALSE);
  if (environment.debug.web_console) {
    // A debugging aid: the pages' console output on standard output.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
  }
  m_view = adopt(WEBKIT_WEB_VIEW(
      g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                     m_content.get(), "settings", settings.get(), nullptr))));
  m_signals.emplace_back(m_view.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  m_signals.emplace_back(m_view.get(), "create", G_CALLBACK(on_create), this);
  m_signals.emplace_back(m_view.get(), "context-menu", G_CALLBACK(on_context_menu), this);
  m_signals.emplace_back(m_view.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  m_signals.emplace_back(m_view.get(), "load-failed", G_CALLBACK(on_load_failed), this);
  m_signals.emplace_back(m_view.get(), "user-message-received", G_CALLBACK(on_user_message), this);
  m_signals.emplace_back(m_view.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  if (m_on_key_press) {
    m_signals.emplace_back(m_view.get(), "key-press-event", G_CALLBACK(on_key_press), this);
  }
  // The user's own clicks and key presses, which a page's request to open an
  // address must follow; they still reach the page.
  m_signals.emplace_back(m_view.get(), "button-press-event", G_CALLBACK(on_user_input), this);
  m_signals.emplace_back(m_view.get(), "key-press-event", G_CALLBACK(on_user_input), this);
  // The engine starts its web process for the first load; starting it now
  // lets that run while the window below is built, styled and shown. The
  // page is created with the view's size once the process is up, by which
  // time the window has its size.
  webkit_web_view_load_uri(m_view.get(), blueprint.url.c_str());
  startup_trace::mark("page-requested");
  if (environment.on_page_requested) {
    environment.on_page_requested();
  }

  // GTK keeps toplevels alive until they are destroyed; this reference keeps
  // the object valid for our own calls until this NativeWindow goes.
  m_window = retain(gtk_application_window_new(app));
  GtkWindow* window = gtk_window();
  gtk_window_set_title(window, blueprint.title.c_str());
  gtk_window_set_default_size(window, std::max(1, static_cast<int>(std::lround(blueprint.inner_size.width))),
                              std::max(1, static_cast<int>(std::lround(blueprint.inner_size.height))));
  if (blueprint.min_inner_size.width > 0 || blueprint.min_inner_size.height > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(blueprint.min_inner_size.width));
    hints.min_height = static_cast<int>(std::lround(blueprint.min_inner_size.height));
    m_min_size = {hints.min_width, hints.min_height};
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (blueprint.position) {
    gtk_window_move(window, static_cast<int>(std::lround(blueprint.position->x)),
                    static_cast<int>(std::lround(blueprint.position->y)));
  }
  // The window's own menu bar, not GtkApplication's: the menu may be set
  // after the window exists.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  m_layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  m_download_bar = std::make_unique<DownloadBar>(GTK_BOX(m_layout), environment.texts);  // below the page
  gtk_box_pack_end(GTK_BOX(m_layout), GTK_WIDGET(m_view.get()), TRUE, TRUE, 0);
  m_prompts = std::make_unique<PermissionPrompts>(m_view.get(), GTK_BOX(m_layout), m_id, m_events, environment.texts,
                                                  [this] { return m_loads.document_uri(); });
  // The find bar is built when it is first opened (ensure_find_bar).
  m_find_texts = environment.find_texts;
  gtk_container_add(GTK_CONTAINER(window), m_layout);
  m_tab_focus = std::make_unique<TabFocus>(window, m_view.get());

  m_signals.emplace_back(window, "delete-event", G_CALLBACK(on_delete), this);
  m_signals.emplace_back(window, "destroy", G_CALLBACK(on_destroy), this);
  m_signals.emplace_back(window, "notify::is-active", G_CALLBACK(on_active_changed), this);
  m_signals.emplace_back(window, "configure-event", G_CALLBACK(on_configure), this);
  // After GTK's own handling: the keys neither an accelerator, the page nor
  // the engine took.
  m_signals.emplace_back(window, "key-press-event", G_CALLBACK(on_unhandled_key), this, G_CONNECT_AFTER);

  if (blueprint.visible) {
    gtk_widget_show_all(GTK_WIDGET(window));
  } else {
    // Everything inside is shown, and the page loads; the window itself
    // is mapped on its first show().
    gtk_widget_show_all(m_layout);
    gtk_widget_realize(GTK_WIDGET(window));
  }
  startup_trace::mark("window-built");
}

NativeWindow::~NativeWindow() {
  if (m_forget_requests != 0) {
    g_source_remove(m_forget_requests);
  }
  m_signals.clear();
  m_relay.reset();
  m_prompts.reset();
  m_tab_focus.reset();
  m_download_bar.reset();
  if (!m_destroyed) {
    m_destroyed = true;
    gtk_widget_destroy(m_window.get());
  }
}

void NativeWindow::set_menu_model(GMenuModel* model) {
  if (gone()) {
    return;
  }
  if (m_menu_bar != nullptr) {
    gtk_widget_destroy(m_menu_bar);
    m_menu_bar = nullptr;
  }
  if (model != nullptr) {
    m_menu_bar = gtk_menu_bar_new_from_model(model);
    gtk_box_pack_start(GTK_BOX(m_layout), m_menu_bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(m_layout), m_menu_bar, 0);  // above any permission prompt
    gtk_widget_show_all(m_menu_bar);
  }
}

void NativeWindow::application_menu_changed() {
  if (!m_own_bar) {
    set_menu_model(m_menus.application_bar());
  }
}

Status NativeWindow::set_window_menu(const std::optional<Menu>& menu) {
  if (!menu) {
    m_own_bar.reset();
    set_menu_model(m_menus.application_bar());
    return {};
  }
  auto bar = m_menus.install(*menu);
  if (!bar) {
    return std::unexpected(bar.error());
  }
  set_menu_model((*bar)->model());
  m_own_bar = std::move(*bar);  // the bar it replaces goes after the window shows the new one
  return {};
}

Status NativeWindow::popup_menu(const Menu& menu, std::optional<Position> position) {
  return m_menus.popup(menu, GTK_WIDGET(gtk_window()), position);
}

Status NativeWindow::require_alive() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  return {};
}

int NativeWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(m_window.get())); }

bool NativeWindow::take_download_gesture(std::string_view uri) {
  return m_download_gestures.take(uri, std::chrono::microseconds(g_get_monotonic_time()));
}

bool NativeWindow::take_menu_download(WebKitDownload* download) {
  const auto found = std::ranges::find_if(m_menu_downloads, [&](const auto& held) { return held.get() == download; });
  if (found == m_menu_downloads.end()) {
    return false;
  }
  m_menu_downloads.erase(found);
  return true;
}

void NativeWindow::download_link(const std::string& uri) {
  if (gone()) {
    return;
  }
  // Started by the user from the shell's own menu, not by the page: the
  // download is judged as one the user asked for in the page shown
  // (Downloads takes it back by this object when it starts).
  m_menu_downloads.push_back(adopt(webkit_web_view_download_uri(m_view.get(), uri.c_str())));
  while (m_menu_downloads.size() > 16) {
    m_menu_downloads.erase(m_menu_downloads.begin());
  }
}

Status NativeWindow::request_close() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  gtk_window_close(gtk_window());  // the same path as the close button: delete-event decides
  return {};
}

Result<std::string> NativeWindow::url() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  return view_uri(m_view.get());
}

Status NativeWindow::navigate(const std::string& url) {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  webkit_web_view_load_uri(m_view.get(), url.c_str());
  return {};
}

Status NativeWindow::reload() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  if (std::exchange(m_stuck, false) || webkit_web_view_get_is_web_process_responsive(m_view.get()) == FALSE) {
    // A process stuck in a page never takes the reload: it is ended first
    // (as WebKit advises), and the reload starts a new one. That ending is
    // the reload's, not a crash to recover from.
    m_ending_stuck_process = true;
    webkit_web_view_terminate_web_process(m_view.get());
    m_ending_stuck_process = false;
  }
  webkit_web_view_reload(m_view.get());
  return {};
}

void NativeWindow::check_responsive(std::chrono::milliseconds within, std::function<void(bool)> answer) {
  gtk::check_responsive(m_view.get(), within, [weak = weak_from_this(), answer = std::move(answer)](bool responsive) {
    if (const auto self = weak.lock()) {
      self->m_stuck = !responsive;  // its next reload ends the process first
    }
    answer(responsive);
  });
}

Status NativeWindow::set_zoom(double factor) {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  if (!std::isfinite(factor) || factor <= 0) {
    return std::unexpected("zoom factor must be a positive number");
  }
  webkit_web_view_set_zoom_level(m_view.get(), factor);
  return {};
}

Result<double> NativeWindow::zoom() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  return webkit_web_view_get_zoom_level(m_view.get());
}

Result<bool> NativeWindow::is_focused() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  return gtk_window_is_active(gtk_window()) != FALSE;
}

Status NativeWindow::set_focus(const std::optional<std::string>& activation_token) {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  if (activation_token) {
    // The token names the user action that asked for the window (X11 startup
    // notification or Wayland activation); presenting under it lets the
    // desktop raise the window past focus-stealing prevention.
    gtk_window_set_startup_id(gtk_window(), activation_token->c_str());
  }
  gtk_window_present_with_time(gtk_window(), focus_timestamp(m_window.get()));
  return {};
}

Status NativeWindow::show() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  if (!gtk_widget_get_visible(m_window.get())) {
    if (m_hidden_at) {
      // Window managers place a re-shown window anew; it comes back where it was.
      gtk_window_move(gtk_window(), m_hidden_at->first, m_hidden_at->second);
    }
    gtk_widget_show(m_window.get());
  }
  return {};
}

Status NativeWindow::hide() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  if (gtk_widget_get_visible(m_window.get())) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(gtk_window(), &x, &y);
    m_hidden_at = Logical{x, y};
    gtk_widget_hide(m_window.get());
  }
  return {};
}

Result<bool> NativeWindow::is_visible() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  return gtk_widget_get_visible(m_window.get()) != FALSE;
}

Result<std::string> NativeWindow::title() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  const char* text = gtk_window_get_title(gtk_window());
  return std::string(text != nullptr ? text : "");
}

Status NativeWindow::start_dragging() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  GdkDisplay* display = gtk_widget_get_display(m_window.get());
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) {
    return std::unexpected("no pointer to drag with");
  }
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(gtk_window(), GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
  return {};
}

Result<WindowTraits> NativeWindow::traits() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  WindowTraits traits;
  if (GdkWindow* gdk_window = gtk_widget_get_window(m_window.get()); gdk_window != nullptr) {
    const GdkWindowState state = gdk_window_get_state(gdk_window);
    traits.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    traits.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  traits.decorated = gtk_window_get_decorated(gtk_window()) != FALSE;
  traits.resizable = gtk_window_get_resizable(gtk_window()) != FALSE;
  // GTK has no switch of its own for these: a window that cannot be
  // resized cannot be maximized either, and every toplevel can be iconified.
  traits.maximizable = traits.resizable;
  traits.minimizable = true;
  traits.closable = gtk_window_get_deletable(gtk_window()) != FALSE;
  traits.enabled = gtk_widget_get_sensitive(m_window.get()) != FALSE;
  return traits;
}
Status NativeWindow::toggle_developer_tools() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  WebKitSettings* settings = webkit_web_view_get_settings(m_view.get());
  if (!webkit_settings_get_enable_developer_extras(settings)) {
    return std::unexpected("developer tools are off");
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(m_view.get());
  if (m_inspector_shown) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  m_inspector_shown = !m_inspector_shown;
  return {};
}

Status NativeWindow::deliver_to_page(const std::string& message) {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  return m_relay->deliver(m_view.get(), message);
}

Status NativeWindow::show_find_bar() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  ensure_find_bar().open();
  return {};
}

FindBar& NativeWindow::ensure_find_bar() {
  if (!m_find_bar) {
    // Packed at the end as the last one, so it sits where it always did:
    // above the page, below the menu bar and any permission prompt.
    m_find_bar = std::make_unique<FindBar>(m_view.get(), m_find_texts, m_debug.find_trace);
    gtk_box_pack_end(GTK_BOX(m_layout), m_find_bar->widget(), FALSE, FALSE, 0);
    gtk_widget_show_all(m_find_bar->widget());
  }
  return *m_find_bar;
}

void NativeWindow::set_find_bar_texts(const FindBarTexts& texts) {
  m_find_texts = texts;
  if (m_find_bar) {
    m_find_bar->set_texts(texts);
  }
}

Status NativeWindow::print() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  start_printing(gtk_window(), m_view.get());
  return {};
}

void NativeWindow::execute_editing_command(const char* command) {
  if (!gone()) {
    webkit_web_view_execute_editing_command(m_view.get(), command);
  }
}

}  // namespace shellkit::gtk
