// A sign-in listener whose thread cannot be created closes its port at once,
// so the page's browser is refused instead of left waiting.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <fstream>

#include "src/auth/loopback_listener.h"

namespace {

using namespace kestrune::auth;

// errno of a connection attempt to 127.0.0.1:port, 0 when it connects.
int connect_error(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ? 0 : errno;
}

// Runs in a child process: the address-space limit that makes thread creation
// fail (no room for a thread's stack) must not touch the other tests.
int spawn_without_room_for_a_thread() {
  auto listener = bind_loopback_listener();
  if (!listener) {
    return 2;
  }
  const std::uint16_t port = bound_port(*listener);
  if (port == 0 || connect_error(port) != 0) {
    return 3;  // the port must answer before the attempt
  }
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  statm >> pages;
  rlimit saved{};
  ::getrlimit(RLIMIT_AS, &saved);
  rlimit tight = saved;
  tight.rlim_cur = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) + 512 * 1024;
  ::setrlimit(RLIMIT_AS, &tight);
  const bool started = spawn_callback_server(std::move(*listener), std::string(64, 'a'), {}, [](std::string) {});
  ::setrlimit(RLIMIT_AS, &saved);
  if (started) {
    return 4;
  }
  return connect_error(port) == ECONNREFUSED ? 0 : 5;
}

TEST(LoopbackSpawnDeathTest, NoThreadClosesThePort) {
  EXPECT_EXIT(std::exit(spawn_without_room_for_a_thread()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
