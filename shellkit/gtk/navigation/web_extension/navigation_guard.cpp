// Runs inside the web engine's processes, one copy per process: applies the
// application's navigation rule to every request of a top-frame document,
// the first one and each redirect, before it leaves. A refused request is
// turned to an address of no scheme the engine knows, which fails at once
// without anything leaving the machine: the engine reports the load as
// failed, and the page that was shown stays. (Cancelling the request
// outright would make the engine commit an empty document in its place.)
//
// Which request is the top frame's document: the engine's page address
// moves to a top-frame load's target when that load starts, before its
// first request is sent, so a request for exactly the page's address is the
// top frame's; a redirect of a request identified so (or of the page's
// address) is the top frame's too. A sub-frame's or sub-resource's request
// for the very address the top frame loads gets the same verdict as the top
// frame's, which lets through only what the top frame may load anyway.
//
// The rule arrives with the extension's initialization data (JSON text); when
// it cannot be read, every top-frame request is refused.

#include <optional>
#include <string>

#include "shellkit/gtk/navigation/gtk_navigation.h"
#include "shellkit/gtk/web_extension/web_extension.h"
#include "shellkit/navigation/navigation_rule.h"

namespace {

std::optional<shellkit::NavigationRule> RULE;

struct PageGuard {
  std::string top_frame_request;  // the last request identified as the top frame's document
};

bool same(const char* a, const char* b) { return a != nullptr && b != nullptr && std::string_view(a) == b; }

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer data) {
  auto* guard = static_cast<PageGuard*>(data);
  const char* target = webkit_uri_request_get_uri(request);
  const char* page_uri = webkit_web_page_get_uri(page);
  bool top_frame = false;
  if (redirected == nullptr) {
    top_frame = same(target, page_uri);
  } else {
    const char* from = webkit_uri_response_get_uri(redirected);
    top_frame = same(from, page_uri) || same(from, guard->top_frame_request.c_str());
  }
  if (!top_frame || target == nullptr) {
    return FALSE;
  }
  guard->top_frame_request = target;
  // The window hears of each top-frame request as it leaves (or is held
  // back): its load's target, which the web view's address does not yet show.
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(shellkit::gtk::top_frame_request_message, g_variant_new_string(target)), nullptr,
      nullptr, nullptr);
  const auto parsed = shellkit::url::Url::parse(target);
  const bool allowed = RULE && parsed && RULE->allows(*parsed);
  if (!allowed) {
    webkit_uri_request_set_uri(request, shellkit::gtk::refused_request_address);
  }
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  auto* guard = new PageGuard;
  g_object_set_data_full(G_OBJECT(page), "shellkit-navigation-guard", guard,
                         [](gpointer p) { delete static_cast<PageGuard*>(p); });
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), guard);
}

}  // namespace

void shellkit::gtk::web_extension::start_navigation_guard(WebKitWebExtension* extension, const std::string& rule_json) {
  try {
    RULE = shellkit::NavigationRule::from_json(rule_json);
  } catch (...) {
    RULE.reset();
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
