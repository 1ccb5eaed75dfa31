/*
 * Answers web requests for the local scheme with what a resolver finds, or with 404. register_on
 * ties on_request to the web context; each request then passes through serve, which checks the
 * host, asks the resolver and replies through respond. The resolver may be set or cleared after
 * registration, and a request uses the one in place when it is served.
 */
#include "shellkit/gtk/gtk_assets.h"

#include <string>

#include "shellkit/access/access.h"
#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

namespace {

void respond(WebKitURISchemeRequest* request, guint status, const char* reason, const std::string& mime_type,
             const std::string& body) {
  // The body is copied and the stream holds its own reference to the copy, so callers may pass
  // temporaries.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GObjectPtr<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), mime_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

bool on_local_host(WebKitURISchemeRequest* request) {
  GError* raw_error = nullptr;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, &raw_error);
  GErrorPtr error(raw_error);
  if (uri == nullptr) {
    return false;
  }
  const char* host = g_uri_get_host(uri);
  // Compared before the unref below, because host points into uri.
  const bool local = host != nullptr && std::string_view(host) == local_host;
  g_uri_unref(uri);
  return local;
}

}  // namespace

std::shared_ptr<AssetServer> AssetServer::register_on(WebKitWebContext* context, const std::string& scheme) {
  auto server = std::make_shared<AssetServer>();
  if (scheme.empty()) {
    return server;
  }
  // The context gets a shared_ptr of its own on the heap, which on_request receives as data and
  // the last callback deletes.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), on_request, new std::shared_ptr<AssetServer>(server),
      [](gpointer data) { delete static_cast<std::shared_ptr<AssetServer>*>(data); });
  // A secure context (like https), and reachable by the local pages' own fetches.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return server;
}

void AssetServer::on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& server = *static_cast<std::shared_ptr<AssetServer>*>(data);
  bool answered = false;
  guarded("local asset", [&] {
    server->serve(request);
    answered = true;
  });
  // answered stays false if serve did not run to its end; the request is then finished here, so
  // the page is not left waiting for a reply.
  if (!answered) {
    respond(request, 500, "Internal Server Error", "text/plain; charset=utf-8", "internal error\n");
  }
}

void AssetServer::serve(WebKitURISchemeRequest* request) const {
  std::optional<Asset> asset;
  if (m_resolver && on_local_host(request)) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A missing or empty path is asked for as "/", so the resolver is not handed an empty string.
    asset = m_resolver(path != nullptr && *path != '\0' ? path : "/");
  }
  if (!asset) {
    respond(request, 404, "Not Found", "text/plain; charset=utf-8", "not found\n");
    return;
  }
  respond(request, 200, "OK", asset->mime_type, asset->bytes);
}

}  // namespace shellkit::gtk
