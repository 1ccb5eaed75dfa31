#include "shellkit/services/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "shellkit/services/process_arguments.h"

namespace shellkit::services {

namespace {

constexpr std::size_t max_message = 1 << 20;

// A socket file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : m_fd(other.release()) {}
  int get() const { return m_fd; }
  int release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) {
    return std::nullopt;
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

LaunchMessage this_launch() {
  LaunchMessage launch;
  std::error_code ec;
  launch.cwd = std::filesystem::current_path(ec).string();
  launch.args = process_arguments();
  return launch;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const auto sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::optional<std::string> read_all(int fd) {
  std::string text;
  char buffer[4096];
  while (true) {
    const auto got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got == 0) {
      return text;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > max_message) {
      return std::nullopt;
    }
  }
}

}  // namespace

std::string encode_launch_message(const LaunchMessage& message) {
  std::string text = message.cwd;
  text.append(2, '\0');
  for (std::size_t i = 0; i < message.args.size(); ++i) {
    if (i > 0) {
      text += '\0';
    }
    text += message.args[i];
  }
  return text;
}

std::optional<LaunchMessage> decode_launch_message(std::string_view text) {
  const auto separator = text.find(std::string_view("\0\0", 2));
  if (separator == std::string_view::npos) {
    return std::nullopt;
  }
  LaunchMessage message{std::string(text.substr(0, separator)), {}};
  std::string_view rest = text.substr(separator + 2);
  if (rest.empty()) {
    return message;
  }
  while (true) {
    const auto end = rest.find('\0');
    message.args.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) {
      return message;
    }
    rest.remove_prefix(end + 1);
  }
}

std::filesystem::path single_instance_socket_path(std::string_view identifier) {
  std::string name(identifier);
  for (char& c : name) {
    if (c == '.' || c == '-') {
      c = '_';
    }
  }
  return std::filesystem::path("/tmp") / (name + "_si.sock");
}

SingleInstance::SingleInstance(SecondLaunchHandler handler, Config config)
    : m_handler(std::move(handler)), m_config(std::move(config)) {
  if (!m_config.end_process) {
    m_config.end_process = [] { std::exit(0); };
  }
}

namespace {

// The lock file "<socket>.lock", exclusively locked until the returned
// descriptor closes; an empty descriptor when no lock of ours can be had
// there (a file of another user's, or none can be made), and the copy then
// goes on as if alone.
Fd lock_rendezvous(const std::filesystem::path& socket_path) {
  const std::string path = socket_path.string() + ".lock";
  const mode_t previous = ::umask(0177);
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  ::umask(previous);
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    std::cerr << "single-instance: no lock at " << path << "; going on without it\n";
    return Fd(-1);
  }
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      return Fd(-1);
    }
  }
  return fd;
}

}  // namespace

SingleInstance::~SingleInstance() { stop(); }

Status SingleInstance::on_build(App& app) {
  // The path: given to the service, else from the "single-instance" settings
  // ("socket"), else from the identifier.
  m_path = m_config.socket_path;
  if (m_path.empty()) {
    const auto& plugins = app.settings().plugins;
    if (const auto it = plugins.find("single-instance"); it != plugins.end() && it->contains("socket")) {
      if (!(*it)["socket"].is_string()) {
        return std::unexpected("malformed single-instance settings: socket is not a path");
      }
      m_path = (*it)["socket"].get<std::string>();
    } else {
      m_path = single_instance_socket_path(app.settings().identifier);
    }
  }
  const auto address = socket_address(m_path);
  if (!address) {
    std::cerr << "single-instance: socket path too long: " << m_path << '\n';
    return {};
  }

  // Copies launched at the same moment take turns: whoever holds the lock
  // beside the socket either reaches a running copy or becomes it, so no
  // two both remove the path and listen.
  const auto lock = lock_rendezvous(m_path);
  Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (client.get() < 0) {
    std::cerr << "single-instance: no socket: " << std::strerror(errno) << '\n';
    return {};
  }
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
    if (!peer_is_same_user(client.get())) {
      std::cerr << "single-instance: " << m_path << " belongs to another user; running on its own\n";
      return {};
    }
    // Another copy runs: hand this launch over and end here.
    (void)send_all(client.get(), encode_launch_message(this_launch()));
    ::close(client.release());
    m_config.end_process();
    return {};
  }
  const int connect_error = errno;
  if (connect_error != ENOENT && connect_error != ECONNREFUSED) {
    std::cerr << "single-instance: cannot reach " << m_path << ": " << std::strerror(connect_error) << '\n';
    return {};
  }

  // The first copy. A file left at the path by a crashed copy of ours goes;
  // anything else there is not ours to remove.
  struct stat info {};
  if (::lstat(m_path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) {
      std::cerr << "single-instance: " << m_path << " is not ours; running on its own\n";
      return {};
    }
    ::unlink(m_path.c_str());
  }
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const mode_t previous = ::umask(0177);  // the socket file: owner only
  const bool bound =
      listener.get() >= 0 && ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0;
  ::umask(previous);
  if (!bound || ::listen(listener.get(), 8) != 0) {
    std::cerr << "single-instance: cannot listen on " << m_path << ": " << std::strerror(errno) << '\n';
    return {};
  }
  m_listen_fd = listener.release();
  m_thread = std::thread([this, weak = app.weak_from_this()] { accept_loop(weak); });
  return {};
}

void SingleInstance::accept_loop(std::weak_ptr<App> app) {
  while (!m_stopping) {
    Fd connection(::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.get() < 0) {
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      return;  // the listener was shut down
    }
    if (!peer_is_same_user(connection.get())) {
      continue;
    }
    timeval timeout{2, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    const auto text = read_all(connection.get());
    const auto message = text ? decode_launch_message(*text) : std::nullopt;
    if (!message) {
      std::cerr << "single-instance: dropped an unreadable launch message\n";
      continue;
    }
    if (auto handle = app.lock(); handle && m_handler) {
      try {
        m_handler(handle, message->args, message->cwd);
      } catch (...) {
        std::cerr << "single-instance: the second-launch handler failed\n";
      }
    }
  }
}

void SingleInstance::stop() {
  if (m_listen_fd < 0) {
    return;
  }
  m_stopping = true;
  ::shutdown(m_listen_fd, SHUT_RDWR);
  if (m_thread.joinable()) {
    m_thread.join();
  }
  ::close(m_listen_fd);
  m_listen_fd = -1;
  ::unlink(m_path.c_str());
}

void SingleInstance::on_exit(App&) { stop(); }

}  // namespace shellkit::services
