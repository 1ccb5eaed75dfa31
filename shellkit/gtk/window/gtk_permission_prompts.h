#pragma once
// Permission requests of one web view (camera, microphone, screen,
// location, notifications, clipboard): put to the framework with the
// window's committed document, then allowed, denied, or asked of the user
// in an info bar above the page. A question still open when a new document
// arrives is denied and forgotten, as the page that asked is gone.
//
// UI thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shellkit/app/backend.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

class PermissionPrompts {
 public:
  // document_uri: the view's committed top-frame document now.
  PermissionPrompts(WebKitWebView* view, GtkBox* layout, WindowId window, BackendEvents& events, const UiTexts& texts,
                    std::function<std::string()> document_uri);
  ~PermissionPrompts();
  PermissionPrompts(const PermissionPrompts&) = delete;
  PermissionPrompts& operator=(const PermissionPrompts&) = delete;

  // A new document replaced the one that asked: open questions are denied.
  void document_changed();

 private:
  struct Question;
  static gboolean on_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static void on_response(GtkInfoBar* bar, gint response, gpointer question);
  void ask(GObjectPtr<WebKitPermissionRequest> request, PermissionKind kind, std::string origin);
  // Settles every open question of that origin and kind.
  void settle(PermissionKind kind, const std::string& origin, bool allowed);

  GtkBox* m_layout;
  WindowId m_window;
  BackendEvents& m_events;
  const UiTexts& m_texts;
  std::function<std::string()> m_document_uri;
  SignalConnection m_signal;
  std::vector<std::unique_ptr<Question>> m_questions;
};

}  // namespace shellkit::gtk
