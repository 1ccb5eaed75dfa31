#pragma once
// A browser sign-in, started by the web app's "desktop-auth-start" event: a
// loopback listener with its own port, state, verifier and thread.

#include <string>

#include "shellkit/app/app.h"
#include "src/auth/loopback_listener.h"

namespace kestrune::auth {

// Makes a new state and verifier, binds a listener on 127.0.0.1 and announces
// it to every window with "desktop-auth-started" {"challenge", "port",
// "requestId", "state", "verifier"} ({"error": "bind_failed", "requestId"}
// when nothing could be bound), then serves the port on a thread of its own
// and returns at once. The valid callback is announced to every window with
// "desktop-auth-code" {"code", "state"}. Earlier listeners keep serving.
// Any thread; the listener thread keeps only a weak reference to the app.
void start_auth_listener(const shellkit::AppHandle& app, std::string request_id, ListenerTimeouts timeouts = {});

}  // namespace kestrune::auth
