#include "shellkit/services/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "shellkit/services/process_arguments.h"
#include "shellkit/support/unique_fd.h"

namespace shellkit::services {

namespace {

constexpr std::size_t max_message = 1 << 20;
// All the time one connection has to deliver its message.
constexpr std::chrono::milliseconds message_deadline{2000};

using Fd = support::UniqueFd;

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

// The whole message, until the peer ends its side, within the deadline;
// nullopt when it is cut short, too long or too slow, or when wake_fd is
// written (the service stops).
std::optional<std::string> read_all(int fd, int wake_fd) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + message_deadline;
  std::string text;
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return std::nullopt;
    }
    pollfd entries[] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int ready = ::poll(entries, 2, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      return std::nullopt;
    }
    if (entries[1].revents != 0) {
      return std::nullopt;
    }
    if (ready <= 0) {
      continue;
    }
    const auto got = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got == 0) {
      return text;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) {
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
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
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

// The folder for the socket when the rendezvous path is not ours: the given
// one, else $XDG_RUNTIME_DIR; empty unless it is an absolute path to a folder
// of this user's that nobody else may enter.
std::filesystem::path usable_private_folder(std::filesystem::path folder) {
  if (folder.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    folder = runtime != nullptr ? runtime : "";
  }
  struct stat info {};
  if (folder.empty() || !folder.is_absolute() || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return {};
  }
  return folder;
}

enum class Reach {
  answered,     // a copy of this user's listens there
  free,         // nothing there, or a socket of ours nobody listens on
  foreign,      // another user's, or not a socket
  unreachable,  // any other failure
};

// Tries the socket at path; on answered, client holds the connection.
Reach reach(const std::filesystem::path& path, Fd& client) {
  const auto address = socket_address(path);
  if (!address) {
    return Reach::unreachable;
  }
  client = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (client.get() < 0) {
    return Reach::unreachable;
  }
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
    return peer_is_same_user(client.get()) ? Reach::answered : Reach::foreign;
  }
  const int error = errno;
  if (error == ENOENT) {
    return Reach::free;
  }
  struct stat info {};
  if (error == ECONNREFUSED || error == EACCES || error == EPERM) {
    if (::lstat(path.c_str(), &info) != 0) {
      return errno == ENOENT ? Reach::free : Reach::unreachable;
    }
    return S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() && error == ECONNREFUSED ? Reach::free : Reach::foreign;
  }
  std::cerr << "single-instance: cannot reach " << path << ": " << std::strerror(error) << '\n';
  return Reach::unreachable;
}

// A listening socket at path, whose file only this user may use: bound in a
// new owner-only folder beside the path, made owner-only there, then renamed
// onto the path (which replaces a stale socket of ours; another user's file
// there makes the rename fail). An empty descriptor when it cannot be made.
Fd listen_at(const std::filesystem::path& path) {
  std::string staging = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  if (::mkdtemp(staging.data()) == nullptr) {
    return Fd(-1);
  }
  const std::filesystem::path bound = std::filesystem::path(staging) / "s";
  const auto address = socket_address(bound);
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const bool made = address && listener.get() >= 0 &&
                    ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0 &&
                    ::chmod(bound.c_str(), 0600) == 0 && ::listen(listener.get(), 8) == 0 &&
                    ::rename(bound.c_str(), path.c_str()) == 0;
  const int error = errno;
  ::unlink(bound.c_str());
  ::rmdir(staging.c_str());
  if (!made) {
    errno = error;
    return Fd(-1);
  }
  return listener;
}

}  // namespace

SingleInstance::~SingleInstance() { stop(); }

Status SingleInstance::on_build(App& app) {
  // The path: the "single-instance" settings' "socket", else from the identifier.
  std::filesystem::path rendezvous;
  const auto& service_settings = app.settings().service_settings;
  if (const auto it = service_settings.find("single-instance");
      it != service_settings.end() && it->contains("socket")) {
    if (!(*it)["socket"].is_string()) {
      return std::unexpected("malformed single-instance settings: socket is not a path");
    }
    rendezvous = (*it)["socket"].get<std::string>();
  } else {
    rendezvous = single_instance_socket_path(app.settings().identifier);
  }
  if (!socket_address(rendezvous)) {
    std::cerr << "single-instance: socket path too long: " << rendezvous << '\n';
    return {};
  }
  const auto folder = usable_private_folder(m_config.private_folder);
  std::filesystem::path fallback;
  if (!folder.empty() && socket_address(folder / rendezvous.filename())) {
    fallback = folder / rendezvous.filename();
  }

  // Copies launched at the same moment take turns: whoever holds the lock
  // either reaches a running copy or becomes it, so no two both listen. The
  // lock lives in the private folder when there is one, where nobody else
  // can take it.
  const auto lock = lock_rendezvous(fallback.empty() ? rendezvous : fallback);

  const auto hand_over = [&](Fd& client) {
    (void)send_all(client.get(), encode_launch_message(this_launch()));
    client.reset();
    m_config.end_process();
  };
  Fd client;
  // A copy that had to leave the rendezvous path answers in the private folder.
  if (!fallback.empty() && reach(fallback, client) == Reach::answered) {
    hand_over(client);
    return {};
  }
  std::filesystem::path chosen;
  switch (reach(rendezvous, client)) {
    case Reach::answered: hand_over(client); return {};
    case Reach::free: chosen = rendezvous; break;
    case Reach::foreign:
      std::cerr << "single-instance: " << rendezvous << " is not ours";
      if (fallback.empty()) {
        std::cerr << "; no private folder to meet in: running on its own\n";
        return {};
      }
      std::cerr << "; meeting at " << fallback << " instead\n";
      chosen = fallback;
      break;
    case Reach::unreachable:
      if (fallback.empty()) {
        return {};
      }
      chosen = fallback;
      break;
  }

  Fd listener = listen_at(chosen);
  if (listener.get() < 0 && chosen == rendezvous && !fallback.empty()) {
    // Taken by another user between the look and the rename.
    chosen = fallback;
    listener = listen_at(chosen);
  }
  if (listener.get() < 0) {
    std::cerr << "single-instance: cannot listen on " << chosen << ": " << std::strerror(errno) << '\n';
    return {};
  }
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.get() < 0) {
    ::unlink(chosen.c_str());
    return {};
  }
  m_path = chosen;
  m_listen_fd = std::move(listener);
  m_wake_fd = std::move(wake);
  m_thread = std::thread([this, weak = app.weak_from_this()] { accept_loop(weak); });
  return {};
}

void SingleInstance::accept_loop(std::weak_ptr<App> app) {
  while (!m_stopping) {
    pollfd entries[] = {{m_listen_fd.get(), POLLIN, 0}, {m_wake_fd.get(), POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (entries[1].revents != 0) {
      return;  // stopping
    }
    Fd connection(::accept4(m_listen_fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.get() < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) {
        continue;
      }
      return;  // the listener was shut down
    }
    if (!peer_is_same_user(connection.get())) {
      continue;
    }
    const auto text = read_all(connection.get(), m_wake_fd.get());
    const auto message = text ? decode_launch_message(*text) : std::nullopt;
    if (!message) {
      if (!m_stopping) {
        std::cerr << "single-instance: dropped an unreadable launch message\n";
      }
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
  if (!m_listen_fd) {
    return;
  }
  m_stopping = true;
  const std::uint64_t one = 1;
  (void)!::write(m_wake_fd.get(), &one, sizeof(one));
  if (m_thread.joinable()) {
    m_thread.join();
  }
  m_listen_fd.reset();
  m_wake_fd.reset();
  // Only while the path still holds the socket this copy made.
  struct stat info {};
  if (::lstat(m_path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid()) {
    ::unlink(m_path.c_str());
  }
}

void SingleInstance::on_exit(App&) { stop(); }

}  // namespace shellkit::services
