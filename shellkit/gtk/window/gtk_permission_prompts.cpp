/*
 * Answers the web view's permission requests, either at once or after asking the user in an info
 * bar above the page. on_request names the kind of a request and lets the backend events decide;
 * only an "ask" verdict creates a Question, which holds the request until it is answered. A click
 * reports the choice and then settles each waiting question of the same kind and origin. Questions
 * still open when the document changes or the object goes are denied, so no request held here is
 * left without an answer.
 */
#include "shellkit/gtk/window/gtk_permission_prompts.h"

#include <algorithm>

#include "shellkit/gtk/gtk_guard.h"

namespace shellkit::gtk {

namespace {

// The kind of a request, or nullopt for those left to the engine.
std::optional<PermissionKind> kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Tested first, so that a screen capture is not taken for a camera or microphone request.
    if (webkit_user_media_permission_is_for_display_device(media)) {
      return PermissionKind::screen;
    }
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video) {
      return PermissionKind::camera_and_microphone;
    }
    return video ? PermissionKind::camera : PermissionKind::microphone;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    return PermissionKind::geolocation;
  }
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    return PermissionKind::notifications;
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    return PermissionKind::clipboard;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    return PermissionKind::device_list;
  }
  return std::nullopt;
}

void answer(WebKitPermissionRequest* request, bool allowed) {
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

}  // namespace

// One request waiting for the user, with the bar that asks. While it is in m_questions its request
// has not been answered.
struct PermissionPrompts::Question {
  PermissionPrompts* owner = nullptr;
  GObjectPtr<WebKitPermissionRequest> request;
  PermissionKind kind = PermissionKind::camera;
  std::string origin;
  GObjectPtr<GtkWidget> bar;
  SignalConnection response;

  // The handler is disconnected first, so that destroying the bar can't call it with a question
  // that is being deleted.
  ~Question() {
    response.disconnect();
    gtk_widget_destroy(bar.get());
  }
};

PermissionPrompts::PermissionPrompts(WebKitWebView* view, GtkBox* layout, WindowId window, BackendEvents& events,
                                     const UiTexts& texts, std::function<std::string()> document_uri)
    : m_layout(layout),
      m_window(window),
      m_events(events),
      m_texts(texts),
      m_document_uri(std::move(document_uri)),
      m_signal(view, "permission-request", G_CALLBACK(on_request), this) {}

// Disconnecting first keeps new requests out while the waiting ones are denied.
PermissionPrompts::~PermissionPrompts() {
  m_signal.disconnect();
  for (const auto& question : m_questions) {
    webkit_permission_request_deny(question->request.get());
  }
  m_questions.clear();
}

// Returning TRUE tells WebKit that the request is taken care of, now or later; FALSE leaves it to
// the default handling.
gboolean PermissionPrompts::on_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<PermissionPrompts*>(data);
  const std::optional<PermissionKind> kind = kind_of(request);
  if (!kind) {
    return FALSE;  // the engine's own answer
  }
  const bool handled = guarded_or("permission request", false, [&] {
    const PermissionDecision decision =
        self->m_events.on_permission_request(self->m_window, PermissionRequest{*kind, self->m_document_uri()});
    if (decision.verdict == PermissionVerdict::ask) {
      // The question needs its own reference, since the answer comes after this signal handler has
      // returned.
      self->ask(retain(request), *kind, decision.origin);
    } else {
      answer(request, decision.verdict == PermissionVerdict::allow);
    }
    return true;
  });
  // The lambda returns only true, so false means that it failed on the way; the request is then
  // refused, not left open.
  if (!handled) {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void PermissionPrompts::ask(GObjectPtr<WebKitPermissionRequest> request, PermissionKind kind, std::string origin) {
  auto question = std::make_unique<Question>();
  question->owner = this;
  question->request = std::move(request);
  question->kind = kind;
  question->origin = std::move(origin);
  // Held in addition to the layout's reference, so the pointer stays valid until the question's
  // destructor destroys the bar.
  question->bar = retain(gtk_info_bar_new());
  GtkInfoBar* bar = GTK_INFO_BAR(question->bar.get());
  gtk_widget_set_name(question->bar.get(), "shellkit-permission-prompt");
  gtk_info_bar_set_message_type(bar, GTK_MESSAGE_QUESTION);
  GtkWidget* label = gtk_label_new(m_texts.permission_question(kind, question->origin).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), label);
  gtk_info_bar_add_button(bar, m_texts.permission_deny.c_str(), GTK_RESPONSE_REJECT);
  gtk_info_bar_add_button(bar, m_texts.permission_allow.c_str(), GTK_RESPONSE_ACCEPT);
  // The handler gets the Question's heap address, which stays the same when the unique_ptr moves
  // into m_questions or out of it.
  question->response = SignalConnection(bar, "response", G_CALLBACK(on_response), question.get());
  // Above the page, below the menu bar and the questions already shown.
  gtk_box_pack_start(m_layout, question->bar.get(), FALSE, FALSE, 0);
  gtk_widget_show_all(question->bar.get());
  m_questions.push_back(std::move(question));
}

void PermissionPrompts::on_response(GtkInfoBar*, gint response, gpointer data) {
  auto* question = static_cast<Question*>(data);
  PermissionPrompts* self = question->owner;
  guarded("permission answer", [&] {
    // Any response other than the allow button counts as a refusal.
    const bool allowed = response == GTK_RESPONSE_ACCEPT;
    // Copied, so that neither call below depends on the question staying in place.
    const PermissionKind kind = question->kind;
    const std::string origin = question->origin;
    self->m_events.on_permission_answer(self->m_window, kind, origin, allowed);
    self->settle(kind, origin, allowed);
  });
}

// One click can answer several requests: if a page asked twice for the camera, both are settled
// together, while a microphone question of the same origin stays.
void PermissionPrompts::settle(PermissionKind kind, const std::string& origin, bool allowed) {
  std::vector<std::unique_ptr<Question>> settled;
  for (auto& question : m_questions) {
    if (question->kind == kind && question->origin == origin) {
      answer(question->request.get(), allowed);
      // Moving out leaves a null in the list, erased after the loop so that the iteration is not
      // disturbed.
      settled.push_back(std::move(question));
    }
  }
  std::erase(m_questions, nullptr);
  // The info bar whose button is being handled goes once the click is over.
  for (auto& question : settled) {
    // Hidden now and disconnected, the bar is out of sight and can't answer a second time before
    // it is deleted.
    gtk_widget_hide(question->bar.get());
    question->response.disconnect();
    // The idle callback does no work; deletion sits in the destroy notifier, which GLib runs even
    // if the source is removed before it fires. The destructor doesn't use the owner, so the
    // question may outlive it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, question.release(),
        [](gpointer doomed) { delete static_cast<Question*>(doomed); });
  }
}

// The questions came from the document being left, so an answer given now would no longer be about
// the page in view.
void PermissionPrompts::document_changed() {
  for (const auto& question : m_questions) {
    webkit_permission_request_deny(question->request.get());
  }
  m_questions.clear();
}

}  // namespace shellkit::gtk
