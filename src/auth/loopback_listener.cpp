#include "src/auth/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <cerrno>
#include <thread>

#include "src/auth/callback_request.h"
#include "src/auth/loopback_page.h"

namespace kestrune::auth {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket has something to read or the deadline has passed;
// false on time-out or error.
bool wait_readable(int fd, Clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (ready > 0) {
      return true;
    }
    if (ready < 0 && errno != EINTR) {
      return false;
    }
  }
}

// What the peer sends, up to the end of its request line: a line the client's
// writes split over several segments is read whole, within the size limit
// and the deadline.
std::string read_request(int fd, Clock::time_point deadline) {
  std::string received;
  std::array<char, max_request_bytes> buffer{};
  while (received.size() < max_request_bytes && !request_line_complete(received)) {
    if (!wait_readable(fd, deadline)) {
      break;
    }
    const auto got = ::recv(fd, buffer.data(), max_request_bytes - received.size(), 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    received.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return received;
}

// Writes it all; MSG_NOSIGNAL keeps a peer that has gone from ending the
// process with SIGPIPE. Errors are ignored: the answer is best effort.
void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const auto sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Ends our side, then reads and drops what the peer still sends until it
// closes or the linger time is up, so the close does not reset a connection
// whose answer the peer has not read yet.
void finish(UniqueFd connection, std::chrono::milliseconds linger) {
  ::shutdown(connection.get(), SHUT_WR);
  const auto deadline = Clock::now() + linger;
  std::array<char, 4096> scratch{};
  while (wait_readable(connection.get(), deadline)) {
    const auto got = ::recv(connection.get(), scratch.data(), scratch.size(), 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
  }
}

void set_send_timeout(int fd, std::chrono::milliseconds timeout) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  timeval value{static_cast<time_t>(micros / 1'000'000), static_cast<suseconds_t>(micros % 1'000'000)};
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value));
}

}  // namespace

std::optional<UniqueFd> bind_loopback_listener() {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) {
    return std::nullopt;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0) {
    return std::nullopt;
  }
  return listener;
}

std::uint16_t bound_port(const UniqueFd& listener) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.sin_family != AF_INET) {
    return 0;
  }
  return ntohs(address.sin_port);
}

void serve_callbacks(UniqueFd listener, std::string expected_state, const ListenerTimeouts& timeouts,
                     const CodeHandler& on_code) {
  while (true) {
    UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
      continue;  // the peer gave up before it was accepted, or an interruption
    }
    const auto deadline = Clock::now() + timeouts.request;
    set_send_timeout(connection.get(), timeouts.request);
    const std::string request = read_request(connection.get(), deadline);
    if (request.empty() && Clock::now() >= deadline) {
      continue;  // said nothing in time: closed unanswered
    }
    CallbackQuery query = read_callback_query(request);
    const bool valid = is_valid_callback(query, expected_state);
    send_all(connection.get(), loopback_response(valid ? loopback_done_html() : loopback_ignored_html()));
    if (valid) {
      on_code(std::move(*query.code));
      // The port refuses connections before this peer sees its connection end.
      listener.reset();
      finish(std::move(connection), timeouts.linger);
      return;
    }
    finish(std::move(connection), timeouts.linger);
  }
}

bool spawn_callback_server(UniqueFd listener, std::string expected_state, ListenerTimeouts timeouts,
                           CodeHandler on_code) {
  // The socket travels inside the thread's function: should the thread not
  // start, that function, and with it the socket, is destroyed.
  try {
    std::thread([listener = std::move(listener), state = std::move(expected_state), timeouts,
                 on_code = std::move(on_code)]() mutable {
      try {
        serve_callbacks(std::move(listener), std::move(state), timeouts, on_code);
      } catch (...) {
        // Out of memory while serving: the listener ends and its port closes.
      }
    }).detach();
    return true;
  } catch (...) {
    return false;  // std::system_error from the system, or no memory for the thread's state
  }
}

}  // namespace kestrune::auth
