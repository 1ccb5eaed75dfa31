#pragma once
// The browser's side of the sign-in listener's port, over real sockets: the
// tests send what they like, in the pieces they like, and read the answer.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "shellkit/support/unique_fd.h"

namespace kestrune::testing {

using auth::UniqueFd;

// A connection to address:port; an empty handle (errno set) when refused.
inline UniqueFd connect_to(std::uint16_t port, const char* address = "127.0.0.1") {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET;
  if (std::string_view(address).find(':') != std::string_view::npos) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = family = AF_INET6;
    v6->sin6_port = htons(port);
    ::inet_pton(AF_INET6, address, &v6->sin6_addr);
    length = sizeof(sockaddr_in6);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    ::inet_pton(AF_INET, address, &v4->sin_addr);
    length = sizeof(sockaddr_in);
  }
  UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd && ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    const int error = errno;
    fd.reset();
    errno = error;
  }
  return fd;
}

// errno of a connection attempt; 0 when it connects.
inline int connect_error(std::uint16_t port, const char* address = "127.0.0.1") {
  errno = 0;
  return connect_to(port, address) ? 0 : errno;
}

inline void send_bytes(const UniqueFd& fd, std::string_view data) {
  while (!data.empty()) {
    const auto sent = ::send(fd.get(), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      ADD_FAILURE() << "send failed: errno " << errno;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Everything the listener sends until it closes; fails the test if it is
// still silent after 30 s (the listener has hung).
inline std::string read_to_end(const UniqueFd& fd) {
  std::string text;
  char buffer[4096];
  while (true) {
    pollfd entry{fd.get(), POLLIN, 0};
    if (::poll(&entry, 1, 30'000) <= 0) {
      ADD_FAILURE() << "no answer within 30 s";
      return text;
    }
    const auto got = ::recv(fd.get(), buffer, sizeof(buffer), 0);
    if (got <= 0) {
      if (got < 0) {
        ADD_FAILURE() << "recv failed: errno " << errno;
      }
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// Sends the request, ends the sending side, and returns the whole answer.
inline std::string round_trip(std::uint16_t port, std::string_view request) {
  auto fd = connect_to(port);
  if (!fd) {
    ADD_FAILURE() << "cannot connect to port " << port << ": errno " << errno;
    return {};
  }
  send_bytes(fd, request);
  ::shutdown(fd.get(), SHUT_WR);
  return read_to_end(fd);
}

inline std::string get(std::uint16_t port, std::string_view target) {
  return round_trip(port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// The listener thread closes its port right after it has announced the code;
// a peer that stops reading at the end of the body may get there first.
inline bool wait_refused(std::uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (connect_error(port) == ECONNREFUSED) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Standard output of a shell command.
inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    out.append(buffer, got);
  }
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

}  // namespace kestrune::testing
