#include "src/updates/updates.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "shellkit/services/updater.h"

extern char** environ;

namespace kestrune {

std::atomic<bool> UPDATE_SEEN{false};

namespace {

using shellkit::services::Updater;
using shellkit::services::update::InstallFailure;
using shellkit::services::update::InstallStep;
using shellkit::services::update::log_line;

// Registers the updated installation with the desktop again (its entry,
// metadata, icons and link handler, from the new folder) with the installer
// it holds; the installer does nothing unless the folder is the user's
// per-user installation. Its output goes nowhere; why it failed is returned.
shellkit::Status register_with_desktop(const std::filesystem::path& program) {
  const auto installer = program.parent_path().parent_path() / "install-for-user";
  if (::access(installer.c_str(), X_OK) != 0) {
    return {};  // a package without the installer has nothing to register
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string path = installer.string();
  char option[] = "--register";
  char* const argv[] = {const_cast<char*>(path.c_str()), option, nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return std::unexpected("cannot run " + path + ": " + std::strerror(spawned));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return std::unexpected("cannot wait for " + path + ": " + std::strerror(errno));
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(path + " --register failed");
  }
  return {};
}

// Ends the install with update_install_failed for the page, after one line on
// the error stream that says which step failed and why.
void fail_install(const shellkit::AppHandle& app, const shellkit::Invocation& call, const InstallFailure& failure) {
  app->post([weak = std::weak_ptr<shellkit::App>(app), call, line = log_line(failure)] {
    if (auto handle = weak.lock()) {
      handle->log_error(line);
    }
    call.responder.reject("update_install_failed");
  });
}

// The rest of an install, back on the async runtime once the calling
// window's focus is known.
void finish_install(const shellkit::AppHandle& app, const shellkit::Invocation& call, bool focused) {
  if (!focused) {
    call.responder.reject("update_not_focused");
    return;
  }
  if (!UPDATE_SEEN.load(std::memory_order_acquire)) {
    call.responder.reject("update_not_offered");
    return;
  }
  const auto* updater = app->service<Updater>();
  if (updater == nullptr || !updater->installation()) {
    call.responder.reject("update_unavailable");
    return;
  }
  // A fresh check: the version installed is the one offered now.
  const auto offer = updater->check();
  if (!offer) {
    call.responder.reject("update_check_failed");
    return;
  }
  if (!*offer) {
    call.responder.reject("update_gone");
    return;
  }
  const auto package = updater->download(**offer);
  if (!package) {
    fail_install(app, call, package.error());
    return;
  }
  const auto executable = updater->install(**offer, *package);
  if (!executable) {
    fail_install(app, call, executable.error());
    return;
  }
  // Installed: the desktop shows the new folder's entry, metadata and icons
  // from now on. The update stands whether or not that works.
  auto registered = register_with_desktop(*executable);
  // The services save their state on the UI thread; a restart that comes
  // back failed to start the new program, which is installed all the same.
  std::weak_ptr<shellkit::App> weak = app;
  app->post([weak, call, path = *executable, registered = std::move(registered)] {
    if (auto handle = weak.lock()) {
      if (!registered) {
        handle->log_error("update installed, but not registered with the desktop: " + registered.error());
      }
      const auto restarted = handle->restart(path);
      handle->log_error(
          log_line(InstallFailure{InstallStep::restart, restarted ? "the restart came back" : restarted.error()}));
      call.responder.reject("update_install_failed");
    }
  });
}

}  // namespace

nlohmann::ordered_json to_json(const UpdateStatus& status) {
  nlohmann::ordered_json object;
  object["currentVersion"] = status.current_version;
  object["availableVersion"] =
      status.available_version ? nlohmann::ordered_json(*status.available_version) : nlohmann::ordered_json(nullptr);
  object["supported"] = status.supported;
  object["checkFailed"] = status.check_failed;
  return object;
}

UpdateStatus check_for_update(shellkit::App& app) {
  UpdateStatus status{app.settings().version, std::nullopt, false, false};
  const auto* updater = app.service<Updater>();
  if (updater == nullptr || !updater->installation()) {
    return status;
  }
  status.supported = true;
  const auto offer = updater->check();
  if (!offer) {
    status.check_failed = true;
  } else if (*offer) {
    UPDATE_SEEN.store(true, std::memory_order_release);
    status.available_version = (*offer)->version;
  }
  return status;
}

namespace {

// Runs `job` with the application on the updater's own worker, so that a
// slow update server holds up only update work; without an updater (there
// is nothing slow to do then), at once.
template <typename Job>
void on_update_worker(const shellkit::AppHandle& app, const shellkit::Invocation& call, const char* failure, Job job) {
  const auto run = [call, failure, job](const shellkit::AppHandle& alive) {
    try {
      job(alive);
    } catch (const std::exception&) {
      call.responder.reject(failure);
    }
  };
  const auto* updater = app->service<Updater>();
  if (updater == nullptr) {
    run(app);
    return;
  }
  updater->worker().spawn([weak = std::weak_ptr<shellkit::App>(app), run] {
    if (auto alive = weak.lock()) {
      run(alive);
    }
  });
}

}  // namespace

void run_update_check(const shellkit::AppHandle& app, const shellkit::Invocation& call) {
  on_update_worker(app, call, "update_check_failed", [call](const shellkit::AppHandle& alive) {
    call.responder.resolve(to_json(check_for_update(*alive)));
  });
}

void run_update_install(const shellkit::AppHandle& app, const shellkit::Invocation& call) {
  // Only the UI thread reads a window's focus; the network work goes back to
  // the runtime so the UI thread never waits for it.
  std::weak_ptr<shellkit::App> weak = app;
  app->post([weak, call] {
    auto handle = weak.lock();
    if (!handle) {
      return;
    }
    const auto focused = call.window.is_focused();
    const bool has_focus = focused && *focused;
    on_update_worker(handle, call, "update_install_failed",
                     [call, has_focus](const shellkit::AppHandle& alive) { finish_install(alive, call, has_focus); });
  });
}

}  // namespace kestrune
