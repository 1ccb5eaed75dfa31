#pragma once
// The application's local origin (<scheme>://localhost/...), served from the
// framework's embedded assets through a custom URI scheme of the web context.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shellkit/app/backend.h"

namespace shellkit::gtk {

class AssetServer {
 public:
  // Registers the local scheme on the context (none when it is empty). The
  // context keeps the server alive for as long as it may call it.
  static std::shared_ptr<AssetServer> register_on(WebKitWebContext* context, const std::string& scheme);

  // UI thread. Until a resolver is set, and after clear(), every path is 404.
  void set_resolver(AssetResolver resolver) { m_resolver = std::move(resolver); }
  void clear() { m_resolver = nullptr; }

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void serve(WebKitURISchemeRequest* request) const;

  AssetResolver m_resolver;
};

}  // namespace shellkit::gtk
