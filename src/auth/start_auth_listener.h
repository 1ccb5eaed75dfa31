#pragma once
// A browser sign-in, started by the web app's "desktop-auth-start" event: a
// loopback listener with its own port, state, verifier and thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shellkit/app/app.h"
#include "src/auth/loopback_listener.h"

namespace kestrune::auth {

// Makes a new state and verifier, binds a listener on 127.0.0.1 and announces
// it to every window with "desktop-auth-started" {"challenge", "port",
// "requestId", "state", "verifier"} ({"error": "bind_failed", "requestId"}
// when nothing could be bound), then serves the port on a thread of its own
// and returns at once. The valid callback is announced to every window with
// "desktop-auth-code" {"code", "state"}. Earlier listeners keep serving.
// The listener ends at the latest when timeouts.lifetime is up on the
// application's clock. Returns what stops it early; nullptr when nothing was
// started. Any thread; the listener thread keeps only a weak reference to
// the app.
std::shared_ptr<ListenerStop> start_auth_listener(const shellkit::AppHandle& app, std::string request_id,
                                                  ListenerTimeouts timeouts = {});

// The sign-ins the pages have started: a page document's new start ends the
// listener that same document started before, so a document has at most one
// listener waiting. UI thread.
class SignInListeners {
 public:
  explicit SignInListeners(ListenerTimeouts timeouts = {}) : m_timeouts(timeouts) {}
  // source: the document that sent "desktop-auth-start" (App::event_source).
  void start(const shellkit::AppHandle& app, const std::optional<shellkit::EventSource>& source,
             std::string request_id);

 private:
  ListenerTimeouts m_timeouts;
  std::map<std::pair<shellkit::WindowId, std::string>, std::weak_ptr<ListenerStop>> m_by_document;
};

}  // namespace kestrune::auth
