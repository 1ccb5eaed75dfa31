// The window's signal handlers: the engine's navigation decisions, new
// windows, context menus, load phases, messages from its processes, load
// failures and process ends; the window's close, destruction, focus,
// configure and key events.

#include "shellkit/gtk/window/gtk_window.h"

#include <array>

#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/navigation/gtk_navigation.h"
#include "shellkit/gtk/window/gtk_window_common.h"
#include "shellkit/support/startup_trace.h"

namespace shellkit::gtk {

namespace {

using window_common::request_uri;
using window_common::view_uri;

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
    // In a text field: the dictionaries to check its spelling with.
    if (hit != nullptr && webkit_hit_test_result_context_is_editable(hit) && self->m_add_spelling_menu) {
      self->m_add_spelling_menu(menu);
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
  if (self->m_relay && self->m_relay->take_message(message)) {
    return TRUE;
  }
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
    if (self->m_ending_stuck_process) {
      return;  // reload() ended it and loads the page again
    }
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

gboolean NativeWindow::on_user_input(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  guarded("user input", [&] { self->m_events.on_user_input(self->m_id); });
  return FALSE;  // the page gets it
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

}  // namespace shellkit::gtk
