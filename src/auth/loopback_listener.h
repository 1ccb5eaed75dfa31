#pragma once
// The one-shot HTTP listener on the loopback address that receives the
// browser's sign-in callback: it answers every request on its port, serving
// its open connections side by side (a slow or idle one never holds up
// another), and ends after the first request that carries a code and the
// expected state, when its lifetime is up, or when it is stopped.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shellkit/support/unique_fd.h"

namespace kestrune::auth {

using shellkit::support::UniqueFd;

// The most the listener reads of one request.
inline constexpr std::size_t max_request_bytes = 8192;

struct ListenerTimeouts {
  // How long one connection has, from its acceptance, to deliver its request
  // line. A connection that sent nothing by then is closed unanswered, so an
  // idle one (a browser's speculative connection) cannot hold the listener.
  std::chrono::milliseconds request{3000};
  // After the answer, how long the rest of what the peer still sends is read
  // and dropped before the connection is closed: closing with unread bytes
  // would reset the connection, and the peer could lose the answer.
  std::chrono::milliseconds linger{1000};
  // How long the listener waits for its callback at all; an abandoned
  // sign-in's port closes then.
  std::chrono::milliseconds lifetime{std::chrono::minutes(10)};
};

// The most connections one listener keeps open at once; a new one beyond it
// closes the oldest.
inline constexpr std::size_t max_open_connections = 128;

// Ends a listener before its callback: its port closes and its thread ends
// soon after. stop() from any thread, any number of times.
class ListenerStop {
 public:
  // nullptr when the system has no descriptor for it.
  static std::shared_ptr<ListenerStop> make();
  ListenerStop(const ListenerStop&) = delete;
  ListenerStop& operator=(const ListenerStop&) = delete;

  void stop();
  // Readable once stopped: the serving loop waits on it.
  int fd() const { return m_fd.get(); }
  // Whether the serving loop has returned, for whatever reason.
  bool ended() const { return m_ended; }
  void mark_ended() { m_ended = true; }

 private:
  explicit ListenerStop(shellkit::support::UniqueFd fd) : m_fd(std::move(fd)) {}
  shellkit::support::UniqueFd m_fd;
  std::atomic<bool> m_ended{false};
};

// A listening TCP socket on 127.0.0.1 with a port the system picks; nullopt
// when it cannot be made. Any thread.
std::optional<UniqueFd> bind_loopback_listener();

// The port a listening socket is bound to; 0 when it cannot be read.
std::uint16_t bound_port(const UniqueFd& listener);

// Called with the decoded code once the valid callback has been answered.
using CodeHandler = std::function<void(std::string code)>;

// The serving loop: answers the accepted connections as their requests
// arrive, and returns after a valid callback has been answered and handed to
// on_code (the listening socket is closed before the connection it came on),
// when the lifetime is up, or when stop (may be null) is stopped; the other
// connections still open then are closed unanswered. Blocks the calling
// thread, which must not be the UI thread.
void serve_callbacks(UniqueFd listener, std::string expected_state, const ListenerTimeouts& timeouts,
                     const CodeHandler& on_code, const ListenerStop* stop = nullptr);

// Runs serve_callbacks on a thread of its own, and marks stop (may be null)
// ended when it returns. When no thread can be created the listening socket
// is closed at once (its port then refuses connections instead of leaving
// them unanswered) and the result is false.
bool spawn_callback_server(UniqueFd listener, std::string expected_state, ListenerTimeouts timeouts,
                           CodeHandler on_code, std::shared_ptr<ListenerStop> stop = nullptr);

}  // namespace kestrune::auth
