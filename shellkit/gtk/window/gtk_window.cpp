#include "shellkit/gtk/window/gtk_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/navigation/gtk_navigation.h"
#include "shellkit/gtk/navigation/gtk_navigation_guard.h"
#include "shellkit/gtk/window/gtk_focus_time.h"
#include "shellkit/gtk/window/gtk_print.h"
#include "shellkit/support/startup_trace.h"

namespace shellkit::gtk {

namespace {

constexpr const char* window_gone = "window is gone";

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

std::string view_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

std::uint32_t to_physical(int logical, int scale) { return static_cast<std::uint32_t>(std::max(0, logical) * scale); }

int to_logical(std::int64_t physical, int scale) {
  const std::int64_t logical = physical / scale;
  return static_cast<int>(
      std::clamp<std::int64_t>(logical, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

NativeWindow::NativeWindow(GtkApplication* app, WebKitWebContext* context, Compositing compositing, WindowId id,
                           const WindowSpec& blueprint, BackendEvents& events,
                           const std::optional<NavigationRule>& rule, GoneCallback on_gone,
                           const WindowFurniture& furniture)
    : m_id(id),
      m_events(events),
      m_rule(rule),
      m_on_gone(std::move(on_gone)),
      m_on_key_press(furniture.on_key_press),
      m_texts(furniture.texts),
      m_debug(furniture.debug),
      m_loads([this](const std::string& uri) { return m_events.on_navigation(m_id, uri); },
              [this](const std::string& uri) { return rule_allows(uri); }) {
  m_content = adopt(webkit_user_content_manager_new());
  // The bridge's scripts go first, so the page API exists for the scripts below.
  m_bridge = std::make_unique<PageBridge>(m_content.get(), blueprint.page_api_name,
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
  for (const std::string& source : blueprint.document_start_scripts) {
    add_document_start_script(m_content.get(), source);
  }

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
  webkit_settings_set_enable_mock_capture_devices(settings.get(), furniture.mock_capture_devices ? TRUE : FALSE);
  if (furniture.debug.web_console) {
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
  // The engine starts its web process for the first load; starting it now
  // lets that run while the window below is built, styled and shown. The
  // page is created with the view's size once the process is up, by which
  // time the window has its size.
  webkit_web_view_load_uri(m_view.get(), blueprint.url.c_str());
  startup_trace::mark("page-requested");
  if (furniture.on_page_requested) {
    furniture.on_page_requested();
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
  m_download_bar = std::make_unique<DownloadBar>(GTK_BOX(m_layout), furniture.texts);  // below the page
  gtk_box_pack_end(GTK_BOX(m_layout), GTK_WIDGET(m_view.get()), TRUE, TRUE, 0);
  m_prompts = std::make_unique<PermissionPrompts>(m_view.get(), GTK_BOX(m_layout), m_id, m_events, furniture.texts,
                                                  [this] { return m_loads.document_uri(); });
  // The find bar is built when it is first opened (ensure_find_bar).
  m_find_texts = furniture.find_texts;
  gtk_container_add(GTK_CONTAINER(window), m_layout);
  m_tab_focus = std::make_unique<TabFocus>(window, m_view.get());

  m_signals.emplace_back(window, "delete-event", G_CALLBACK(on_delete), this);
  m_signals.emplace_back(window, "destroy", G_CALLBACK(on_destroy), this);
  m_signals.emplace_back(window, "notify::is-active", G_CALLBACK(on_active_changed), this);
  m_signals.emplace_back(window, "configure-event", G_CALLBACK(on_configure), this);
  // After GTK's own handling: the keys neither an accelerator, the page nor
  // the engine took.
  m_signals.emplace_back(window, "key-press-event", G_CALLBACK(on_unhandled_key), this, G_CONNECT_AFTER);

  gtk_widget_show_all(GTK_WIDGET(window));
  startup_trace::mark("window-built");
}

NativeWindow::~NativeWindow() {
  if (m_forget_requests != 0) {
    g_source_remove(m_forget_requests);
  }
  m_signals.clear();
  m_bridge.reset();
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

namespace {

// The shell's own Download Linked File: what it saves, and for which view.
struct LinkDownload {
  GWeakRef view;
  NativeWindow* window = nullptr;  // lives as long as the view
  std::string uri;
};

void on_download_link(GSimpleAction*, GVariant*, gpointer data) {
  auto* link = static_cast<LinkDownload*>(data);
  guarded("download linked file", [&] {
    GObjectPtr<WebKitWebView> view = adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&link->view)));
    if (view) {
      link->window->download_link(link->uri);
    }
  });
}

void free_link_download(gpointer data, GClosure*) {
  auto* link = static_cast<LinkDownload*>(data);
  g_weak_ref_clear(&link->view);
  delete link;
}

}  // namespace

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

// --- engine and window signals ---

gboolean NativeWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  const std::optional<gboolean> handled =
      guarded_or<std::optional<gboolean>>("navigation decision", std::nullopt, [&]() -> std::optional<gboolean> {
        if (self->gone()) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        switch (type) {
          case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const std::string uri = request_uri(webkit_navigation_action_get_request(action));
            // Any frame's action may turn into a download (a link with the
            // download attribute, an answer the engine cannot show): what
            // the engine says of its gesture is kept for that.
            self->m_download_gestures.note(uri, webkit_navigation_action_is_user_gesture(action) != FALSE,
                                           webkit_navigation_action_is_redirect(action) != FALSE,
                                           std::chrono::microseconds(g_get_monotonic_time()));
            if (self->m_loads.navigation_action(uri) == NavigationVerdict::allow) {
              webkit_policy_decision_use(decision);
            } else {
              webkit_policy_decision_ignore(decision);
            }
            return TRUE;
          }
          case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            // target="_blank" and the like: the framework decides; no engine window is ever made.
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const std::string uri = request_uri(webkit_navigation_action_get_request(action));
            webkit_policy_decision_ignore(decision);
            self->m_events.on_new_window_request(self->m_id, uri);
            return TRUE;
          }
          case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
              return FALSE;  // sub-frames and sub-resources: the engine's default
            }
            const std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
            if (self->m_loads.response(uri) == NavigationVerdict::allow) {
              return FALSE;  // the engine's default: show it, or download what it cannot show
            }
            webkit_policy_decision_ignore(decision);
            return TRUE;
          }
        }
        return FALSE;
      });
  if (!handled) {
    // The framework failed to decide: refuse rather than let the navigation through.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return *handled;
}

GtkWidget* NativeWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  guarded("new window request", [&] {
    if (!self->gone()) {
      self->m_events.on_new_window_request(self->m_id, request_uri(webkit_navigation_action_get_request(action)));
    }
  });
  return nullptr;  // never an engine-made window
}

gboolean NativeWindow::on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                                       WebKitHitTestResult* hit, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  guarded("context menu", [&] {
    // The engine's "open in a new window" items ask for a window the shell
    // never makes, from a frame the engine does not name (see on_create):
    // they would do nothing, so they are not offered. A link still opens
    // outside by a click, as the page meant it.
    constexpr std::array never = {
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW};
    std::vector<WebKitContextMenuItem*> doomed;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(node->data);
      if (std::ranges::find(never, webkit_context_menu_item_get_stock_action(item)) != never.end()) {
        doomed.push_back(item);
      }
    }
    for (WebKitContextMenuItem* item : doomed) {
      webkit_context_menu_remove(menu, item);
    }
    // The engine's Download Linked File starts a download no page gesture
    // stands behind, which the download rule refuses: the shell's own item
    // takes its place and starts it as the user's.
    const char* link = hit != nullptr ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    guint position = 0;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next, ++position) {
      auto* item = static_cast<WebKitContextMenuItem*>(node->data);
      if (webkit_context_menu_item_get_stock_action(item) != WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK) {
        continue;
      }
      webkit_context_menu_remove(menu, item);
      if (link != nullptr && !self->gone()) {
        GObjectPtr<GSimpleAction> action = adopt(g_simple_action_new("shellkit-download-link", nullptr));
        auto* target = new LinkDownload{{}, self, link};
        g_weak_ref_init(&target->view, view);
        g_signal_connect_data(action.get(), "activate", G_CALLBACK(on_download_link), target, free_link_download,
                              GConnectFlags(0));
        webkit_context_menu_insert(menu,
                                   webkit_context_menu_item_new_from_gaction(
                                       G_ACTION(action.get()), self->m_texts.download_link.c_str(), nullptr),
                                   static_cast<gint>(position));
      }
      break;
    }
    if (self->m_debug.context_menu_trace) {
      // A debugging aid, also what the real-engine tests read: the engine's
      // actions the menu offers, on standard output.
      std::string line = "context menu:";
      for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        line += ' ' + std::to_string(static_cast<int>(
                          webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(node->data))));
      }
      g_print("%s\n", line.c_str());
    }
  });
  return FALSE;  // the engine shows what is left
}

void NativeWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  guarded("page load", [&] {
    if (self->gone()) {
      return;
    }
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        // A top-frame load begins; the old document still runs until the
        // new one commits. Its target is decided as its request leaves (the
        // engine's guard reports it, on_user_message), or at its response.
        // The web process is up: it reports the load's start.
        startup_trace::mark("web-process-up");
        self->m_loads.load_started();
        self->m_events.on_page_load(self->m_id, PageLoadPhase::requested, view_uri(view));
        break;
      case WEBKIT_LOAD_REDIRECTED: break;
      case WEBKIT_LOAD_COMMITTED:
        // The new document exists: from here on the old document is gone
        // and the new one runs its document-start scripts.
        startup_trace::mark("document-start");
        self->m_loads.committed(view_uri(view));
        self->m_prompts->document_changed();
        self->m_events.on_page_load(self->m_id, PageLoadPhase::started, view_uri(view));
        break;
      case WEBKIT_LOAD_FINISHED:
        startup_trace::mark("loaded");
        if (self->m_loads.finished()) {
          self->m_events.on_page_load(self->m_id, PageLoadPhase::finished, view_uri(view));
        }
        break;
    }
  });
}

gboolean NativeWindow::on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  if (g_strcmp0(webkit_user_message_get_name(message), top_frame_request_message) != 0) {
    return FALSE;
  }
  guarded("top-frame request", [&] {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // Only while a top-frame load is under way: the guard cannot tell the
    // top frame's request from a page's own request for the address it
    // shows, which must not count as a navigation.
    if (self->gone() || parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
      return;
    }
    // What the hook refuses besides what the guard held back is stopped
    // here, before its response shows anything.
    if (self->m_loads.request_seen(g_variant_get_string(parameters, nullptr))) {
      webkit_web_view_stop_loading(view);
    }
  });
  return TRUE;
}

bool NativeWindow::rule_allows(const std::string& uri) const {
  if (!m_rule) {
    return true;
  }
  const auto parsed = url::Url::parse(uri);
  return parsed && m_rule->allows(*parsed);
}

gboolean NativeWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                      gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  guarded("page load failure", [&] {
    if (self->gone()) {
      return;
    }
    // A load that ends before its document exists leaves the old document
    // in place. It was given up when it was refused (here, or by the
    // engine's guard, whose refused address it failed on) or turned into
    // something else than a document (a download); anything else is a
    // failure to get what it asked for.
    const auto phase = self->m_loads.failed(g_strcmp0(failing_uri, refused_request_address) == 0,
                                            error != nullptr && error->domain == WEBKIT_POLICY_ERROR);
    if (phase) {
      self->m_events.on_page_load(self->m_id, *phase, view_uri(self->m_view.get()));
    }
  });
  // The engine's own error page is never shown: the framework's offline page
  // stands in for documents that do not arrive.
  return TRUE;
}

void NativeWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  guarded("web process ended", [&] {
    if (self->gone()) {
      return;
    }
    // The document, and any load it had under way, ended with the process.
    self->m_loads.process_gone();
    self->m_prompts->document_changed();
    self->m_events.on_web_process_terminated(self->m_id);
  });
}

gboolean NativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  return guarded_or("close request", TRUE, [&]() -> gboolean {
    if (self->gone()) {
      return FALSE;
    }
    return self->m_events.on_close_requested(self->m_id) == CloseDecision::keep_open ? TRUE : FALSE;
  });
}

void NativeWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  if (self->m_destroyed) {
    return;
  }
  self->m_destroyed = true;
  const WindowId id = self->m_id;
  BackendEvents& events = self->m_events;
  const GoneCallback on_gone = std::move(self->m_on_gone);
  guarded("window destroyed", [&] { events.on_destroyed(id); });
  // on_gone deletes this object: nothing of it is touched from here on.
  guarded("window removal", [&] { on_gone(id); });
}

void NativeWindow::on_active_changed(GObject* window, GParamSpec*, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  guarded("focus change", [&] {
    if (!self->gone()) {
      self->m_events.on_focus_changed(self->m_id, gtk_window_is_active(GTK_WINDOW(window)) != FALSE);
    }
  });
}

gboolean NativeWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  guarded("window geometry", [&] {
    // An iconified window's frame is wherever the window manager parks it;
    // that is no place to remember or report.
    if (self->gone() || self->iconified()) {
      return;
    }
    if (const auto position = self->outer_position(); position && self->m_reported_position != *position) {
      self->m_reported_position = *position;
      self->m_events.on_moved(self->m_id, *position);
    }
    if (const auto size = self->inner_size(); size && self->m_reported_size != *size) {
      self->m_reported_size = *size;
      self->m_events.on_resized(self->m_id, *size);
    }
  });
  return FALSE;
}

// --- operations ---

gboolean NativeWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  // Only keys that type a character: not modifiers alone, shortcuts,
  // Return, Tab or the arrows.
  constexpr auto shortcut = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK;
  const gunichar character = gdk_keyval_to_unicode(event->keyval);
  if ((event->state & shortcut) == 0 && character != 0 && g_unichar_isprint(character)) {
    static_cast<NativeWindow*>(data)->m_on_key_press();
  }
  return FALSE;  // the page gets the key
}

gboolean NativeWindow::on_unhandled_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  return guarded_or<gboolean>("editing key", FALSE, [&]() -> gboolean {
    // The engine leaves undo and redo to the application: a key press the
    // page did not take (it did not cancel it) comes back here, and does what
    // Edit -> Undo and Redo do. Keys typed into the shell's own bars are theirs.
    if (self->gone() || gtk_window_get_focus(GTK_WINDOW(widget)) != GTK_WIDGET(self->m_view.get())) {
      return FALSE;
    }
    constexpr auto modifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK;
    const auto state = event->state & modifiers;
    const guint key = gdk_keyval_to_lower(event->keyval);
    const char* command = nullptr;
    if (key == GDK_KEY_z && state == GDK_CONTROL_MASK) {
      command = WEBKIT_EDITING_COMMAND_UNDO;
    } else if (key == GDK_KEY_z && state == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
      command = WEBKIT_EDITING_COMMAND_REDO;
    }
    if (command == nullptr) {
      return FALSE;
    }
    webkit_web_view_execute_editing_command(self->m_view.get(), command);
    return TRUE;
  });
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
  webkit_web_view_reload(m_view.get());
  return {};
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

Status NativeWindow::set_focus() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  gtk_window_present_with_time(gtk_window(), focus_timestamp(m_window.get()));
  return {};
}

Status NativeWindow::set_focus_with_token(const std::string& token) {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  // The token names the user action that asked for the window (X11 startup
  // notification or Wayland activation); presenting under it lets the
  // desktop raise the window past focus-stealing prevention.
  gtk_window_set_startup_id(gtk_window(), token.c_str());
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

Status NativeWindow::minimize() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  gtk_window_iconify(gtk_window());
  return {};
}

Status NativeWindow::unminimize() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  gtk_window_deiconify(gtk_window());
  return {};
}

Result<bool> NativeWindow::is_minimized() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  return iconified();
}

bool NativeWindow::iconified() const {
  GdkWindow* gdk_window = gtk_widget_get_window(m_window.get());
  return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Status NativeWindow::maximize() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  gtk_window_maximize(gtk_window());
  return {};
}

Status NativeWindow::toggle_maximize() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  if (gtk_window_is_maximized(gtk_window())) {
    gtk_window_unmaximize(gtk_window());
  } else {
    gtk_window_maximize(gtk_window());
  }
  return {};
}

Result<bool> NativeWindow::is_maximized() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  return gtk_window_is_maximized(gtk_window()) != FALSE;
}

// Geometry requests reach the window manager asynchronously. Until the
// current burst of calls ends, later calls see the position and size asked
// for rather than stale ones, so "resize, move, centre" composes.
void NativeWindow::remember_request(std::optional<Logical>& slot, Logical value) {
  slot = value;
  if (m_forget_requests == 0) {
    m_forget_requests = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<NativeWindow*>(data);
          self->m_requested_position.reset();
          self->m_requested_size.reset();
          self->m_forget_requests = 0;
          return G_SOURCE_REMOVE;
        },
        this);
  }
}

NativeWindow::Logical NativeWindow::client_size() const {
  if (m_requested_size) {
    return *m_requested_size;
  }
  Logical size;
  gtk_window_get_size(gtk_window(), &size.first, &size.second);
  return size;
}

NativeWindow::Logical NativeWindow::decorations() const {
  GdkWindow* gdk_window = gtk_widget_get_window(m_window.get());
  if (gdk_window == nullptr) {
    return {0, 0};
  }
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  return {std::max(0, frame.width - gdk_window_get_width(gdk_window)),
          std::max(0, frame.height - gdk_window_get_height(gdk_window))};
}

NativeWindow::Logical NativeWindow::frame_origin() const {
  if (m_requested_position) {
    return *m_requested_position;
  }
  if (GdkWindow* gdk_window = gtk_widget_get_window(m_window.get()); gdk_window != nullptr) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    return {frame.x, frame.y};
  }
  Logical origin;
  gtk_window_get_position(gtk_window(), &origin.first, &origin.second);
  return origin;
}

Result<Position> NativeWindow::outer_position() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  if (iconified() && m_reported_position) {
    return *m_reported_position;  // where it was before it was iconified
  }
  const int s = scale();
  const auto [x, y] = frame_origin();
  return Position{x * s, y * s};
}

Result<Size> NativeWindow::outer_size() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  const int s = scale();
  const auto [width, height] = client_size();
  const auto [extra_width, extra_height] = decorations();
  return Size{to_physical(width + extra_width, s), to_physical(height + extra_height, s)};
}

Result<Position> NativeWindow::inner_position() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  const int s = scale();
  if (GdkWindow* gdk_window = gtk_widget_get_window(m_window.get()); gdk_window != nullptr && !m_requested_position) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    return Position{x * s, y * s};
  }
  // Not placed yet: the frame's origin plus the decorations above and left of the content.
  const auto [x, y] = frame_origin();
  int left = 0;
  int top = 0;
  if (GdkWindow* gdk_window = gtk_widget_get_window(m_window.get()); gdk_window != nullptr) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
    left = std::max(0, origin_x - frame.x);
    top = std::max(0, origin_y - frame.y);
  }
  return Position{(x + left) * s, (y + top) * s};
}

Result<Size> NativeWindow::inner_size() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  const int s = scale();
  const auto [width, height] = client_size();
  return Size{to_physical(width, s), to_physical(height, s)};
}

Result<double> NativeWindow::scale_factor() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  return static_cast<double>(scale());
}

Status NativeWindow::set_inner_size(Size physical) {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  const int s = scale();
  // The window manager keeps the minimum size; so does the size remembered here.
  const Logical size{std::max({1, m_min_size.first, to_logical(physical.width, s)}),
                     std::max({1, m_min_size.second, to_logical(physical.height, s)})};
  gtk_window_resize(gtk_window(), size.first, size.second);
  remember_request(m_requested_size, size);
  return {};
}

Status NativeWindow::set_outer_position(Position physical) {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  const int s = scale();
  move_frame({to_logical(physical.x, s), to_logical(physical.y, s)});
  return {};
}

void NativeWindow::move_frame(Logical origin) {
  gtk_window_move(gtk_window(), origin.first, origin.second);
  remember_request(m_requested_position, origin);
  m_hidden_at.reset();
}

Status NativeWindow::center() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  GdkDisplay* display = gtk_widget_get_display(m_window.get());
  const auto [x, y] = frame_origin();
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (monitor == nullptr) {
    monitor = gdk_display_get_primary_monitor(display);
  }
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) {
    return std::unexpected("no display to centre on");
  }
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const auto [width, height] = client_size();
  const auto [extra_width, extra_height] = decorations();
  move_frame({area.x + (area.width - width - extra_width) / 2, area.y + (area.height - height - extra_height) / 2});
  return {};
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

Result<Rect> NativeWindow::web_view_bounds() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  GtkWidget* view = GTK_WIDGET(m_view.get());
  int x = 0;
  int y = 0;
  // Relative to the window's own area, the one inner_position names.
  if (!gtk_widget_translate_coordinates(view, m_window.get(), 0, 0, &x, &y)) {
    x = 0;
    y = 0;
  }
  const int s = scale();
  return Rect{x * s, y * s, static_cast<std::uint32_t>(std::max(0, gtk_widget_get_allocated_width(view)) * s),
              static_cast<std::uint32_t>(std::max(0, gtk_widget_get_allocated_height(view)) * s)};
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
  return m_bridge->deliver(m_view.get(), message);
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
