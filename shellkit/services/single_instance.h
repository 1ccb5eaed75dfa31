#pragma once
// Single instance: one running copy per user. While the application is built,
// a copy connects to the rendezvous socket; if another copy answers, it hands
// over its launch (working folder and arguments) and ends with status 0.
// Otherwise it becomes the first copy and listens for later launches.
//
// Message, one per connection: the working folder (UTF-8, empty when it
// cannot be read), two NUL bytes, then the arguments, program path first,
// joined by single NUL bytes.
//
// Only the same user's copies meet: each side checks the other's user id on
// the socket, and a socket file that belongs to another user is left alone.
// When the rendezvous path is taken by another user (or cannot be used),
// the copies of this user meet at a socket of the same name in their private
// folder ($XDG_RUNTIME_DIR, a folder only the user can enter) instead. Every
// launch asks the private socket first, then the rendezvous path, under one
// lock in the private folder, so one copy per user holds whichever path the
// first copy took.
//
// The socket file is made owner-only without touching the process's umask:
// it is bound in a new private folder beside its path and renamed into place.
// A connection has two seconds, all told, to deliver its message; exit does
// not wait for a slow one.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shellkit/app/app.h"
#include "shellkit/support/unique_fd.h"

namespace shellkit::services {

// Called in the running copy, off the UI thread, for each later launch.
using SecondLaunchHandler = std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;

struct LaunchMessage {
  std::string cwd;
  std::vector<std::string> args;
};

std::string encode_launch_message(const LaunchMessage& message);
// nullopt when the text has no "\0\0" separator.
std::optional<LaunchMessage> decode_launch_message(std::string_view text);

// "/tmp/" + the identifier with "." and "-" as "_" + "_si.sock".
std::filesystem::path single_instance_socket_path(std::string_view identifier);

class SingleInstance final : public Service {
 public:
  struct Config {
    std::function<void()> end_process;  // after a hand-over; default: exit with status 0
    // Where the socket goes when the rendezvous path is not ours; empty:
    // $XDG_RUNTIME_DIR. Used only when it is a folder of this user's that
    // nobody else may enter.
    std::filesystem::path private_folder;
  };

  explicit SingleInstance(SecondLaunchHandler handler, Config config = {});
  ~SingleInstance() override;
  std::string_view name() const override { return "single-instance"; }

  Status on_build(App& app) override;
  void on_exit(App& app) override;

  bool listening() const { return static_cast<bool>(m_listen_fd); }
  // The path this copy listens on (the rendezvous path or the private one).
  const std::filesystem::path& socket_path() const { return m_path; }

 private:
  void accept_loop(std::weak_ptr<App> app);
  void stop();

  SecondLaunchHandler m_handler;
  Config m_config;
  std::filesystem::path m_path;
  support::UniqueFd m_listen_fd;
  support::UniqueFd m_wake_fd;  // written by stop(): the accept thread ends at once
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;
};

}  // namespace shellkit::services
