#pragma once
// A browser sign-in, started by the web app's "desktop-auth-start" event: a
// loopback listener with its own port, state, verifier and thread.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The most sign-in listeners the pages keep waiting at once, across windows.
inline constexpr std::size_t max_waiting_sign_ins = 4;

// The sign-ins the pages have started. A listener lives no longer than the
// document that started it (replaced, reloaded, its process ended, its
// window closed); a document's new start ends the listener it started
// before, so a document has at most one waiting; and at most
// max_waiting_sign_ins wait at once: one more ends the oldest, whose page
// hears "desktop-auth-started" {"error": "bind_failed", "requestId"} with
// that sign-in's request id, as for a listener that could not be made.
// UI thread.
class SignInListeners {
 public:
  explicit SignInListeners(ListenerTimeouts timeouts = {}) : m_timeouts(timeouts) {}
  // source: the document that sent "desktop-auth-start" (App::event_source).
  void start(const shellkit::AppHandle& app, const std::optional<shellkit::EventSource>& source,
             std::string request_id);
  // The window's document is gone: the listeners its documents started end.
  void document_gone(shellkit::WindowId window);
  // How many listeners are still waiting.
  std::size_t waiting();

 private:
  struct Started {
    std::optional<shellkit::EventSource> source;
    std::string request_id;
    std::weak_ptr<ListenerStop> stop;
  };
  void forget_ended();

  ListenerTimeouts m_timeouts;
  std::vector<Started> m_started;  // oldest first
};

}  // namespace kestrune::auth
