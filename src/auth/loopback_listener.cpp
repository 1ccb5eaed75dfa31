#include "src/auth/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <list>
#include <thread>
#include <vector>

#include "src/auth/callback_request.h"
#include "src/auth/loopback_page.h"

namespace kestrune::auth {

namespace {

using Clock = std::chrono::steady_clock;

// Writes it all; MSG_NOSIGNAL keeps a peer that has gone from ending the
// process with SIGPIPE. Errors are ignored: the answer is best effort.
void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // Never waits: the other connections are served on this thread too.
    const auto sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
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

namespace {

// One accepted connection: first its request is read, then, after the
// answer, what the peer still sends is read and dropped until it closes, so
// that closing does not reset a connection whose answer the peer has not
// read yet.
struct Connection {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string received;
  bool peer_done = false;  // the peer ended its side (or the connection failed)
  bool answered = false;
};

// Reads what the socket has now. False when the peer has ended its side
// (or the connection failed); received grows only up to max_request_bytes.
bool read_available(Connection& c) {
  std::array<char, 4096> buffer{};
  while (true) {
    const std::size_t room =
        c.answered ? buffer.size() : std::min(buffer.size(), max_request_bytes - c.received.size());
    if (room == 0) {
      return true;
    }
    const auto got = ::recv(c.fd.get(), buffer.data(), room, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    if (got == 0) {
      return false;
    }
    if (!c.answered) {
      c.received.append(buffer.data(), static_cast<std::size_t>(got));
    }
  }
}

}  // namespace

void serve_callbacks(UniqueFd listener, std::string expected_state, const ListenerTimeouts& timeouts,
                     const CodeHandler& on_code, const ListenerStop* stop) {
  const auto end_of_life = Clock::now() + timeouts.lifetime;
  std::list<Connection> open;
  std::vector<pollfd> entries;
  // Set once the valid callback is answered: only its connection lingers on.
  Connection* last = nullptr;
  while (true) {
    const auto now = Clock::now();
    if (last == nullptr && now >= end_of_life) {
      return;
    }
    // Answers what has arrived in full, or all there is at its deadline; a
    // connection that said nothing in time is closed unanswered.
    for (auto it = open.begin(); it != open.end();) {
      Connection& c = *it;
      const bool due = now >= c.deadline;
      if (c.answered) {
        it = due ? open.erase(it) : std::next(it);
        continue;
      }
      const bool whole = c.peer_done || request_line_complete(c.received) || c.received.size() >= max_request_bytes;
      if (!whole && !due) {
        ++it;
        continue;
      }
      if (!whole && c.received.empty()) {
        it = open.erase(it);
        continue;
      }
      CallbackQuery query = read_callback_query(c.received);
      const bool valid = last == nullptr && is_valid_callback(query, expected_state);
      send_all(c.fd.get(), loopback_response(valid ? loopback_done_html() : loopback_ignored_html()));
      ::shutdown(c.fd.get(), SHUT_WR);
      c.answered = true;
      c.deadline = now + timeouts.linger;
      c.received.clear();
      if (valid) {
        on_code(std::move(*query.code));
        // The port refuses connections before this peer sees its connection end.
        listener.reset();
        last = &c;
        std::erase_if(open, [&](const Connection& other) { return &other != last; });
        break;
      }
      ++it;
    }
    if (last != nullptr && open.empty()) {
      return;
    }

    entries.clear();
    entries.push_back({stop != nullptr ? stop->fd() : -1, POLLIN, 0});
    entries.push_back({listener ? listener.get() : -1, POLLIN, 0});
    auto wake = last == nullptr ? end_of_life : Clock::time_point::max();
    for (const auto& c : open) {
      entries.push_back({c.fd.get(), POLLIN, 0});
      wake = std::min(wake, c.deadline);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
    const int timeout = static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
    if (::poll(entries.data(), entries.size(), timeout) < 0 && errno != EINTR) {
      return;
    }
    if (entries[0].revents != 0) {
      return;  // stopped
    }
    std::size_t index = 2;
    for (auto it = open.begin(); it != open.end(); ++index) {
      if (entries[index].revents != 0 && !read_available(*it)) {
        if (it->answered) {
          it = open.erase(it);  // the peer has closed: nothing more to wait for
          continue;
        }
        it->peer_done = true;  // answered with what it sent
      }
      ++it;
    }
    if (listener && entries[1].revents != 0) {
      UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (accepted) {
        if (open.size() >= max_open_connections) {
          open.pop_front();
        }
        open.push_back({std::move(accepted), Clock::now() + timeouts.request, {}, false, false});
      }
    }
  }
}

bool spawn_callback_server(UniqueFd listener, std::string expected_state, ListenerTimeouts timeouts,
                           CodeHandler on_code, std::shared_ptr<ListenerStop> stop) {
  // The socket travels inside the thread's function: should the thread not
  // start, that function, and with it the socket, is destroyed.
  try {
    std::thread([listener = std::move(listener), state = std::move(expected_state), timeouts,
                 on_code = std::move(on_code), stop]() mutable {
      try {
        serve_callbacks(std::move(listener), std::move(state), timeouts, on_code, stop.get());
      } catch (...) {
        // Out of memory while serving: the listener ends and its port closes.
      }
      if (stop) {
        stop->mark_ended();
      }
    }).detach();
    return true;
  } catch (...) {
    if (stop) {
      stop->mark_ended();
    }
    return false;  // std::system_error from the system, or no memory for the thread's state
  }
}

std::shared_ptr<ListenerStop> ListenerStop::make() {
  UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd) {
    return nullptr;
  }
  return std::shared_ptr<ListenerStop>(new ListenerStop(std::move(fd)));
}

void ListenerStop::stop() {
  const std::uint64_t one = 1;
  (void)!::write(m_fd.get(), &one, sizeof(one));
}

}  // namespace kestrune::auth
