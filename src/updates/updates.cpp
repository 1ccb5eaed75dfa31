#include "src/updates/updates.h"

#include "shellkit/services/updater.h"

namespace kestrune {

std::atomic<bool> UPDATE_SEEN{false};

namespace {

using shellkit::services::Updater;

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
    call.responder.reject("update_install_failed");
    return;
  }
  const auto executable = updater->install(**offer, *package);
  if (!executable) {
    call.responder.reject("update_install_failed");
    return;
  }
  // The services save their state on the UI thread; a restart that comes
  // back failed to start the new program, which is installed all the same.
  std::weak_ptr<shellkit::App> weak = app;
  app->post([weak, call, path = *executable] {
    if (auto handle = weak.lock()) {
      (void)handle->restart(path);
      call.responder.reject("update_install_failed");
    }
  });
}

}  // namespace

nlohmann::ordered_json to_json(const UpdateStatus& status) {
  nlohmann::ordered_json object;
  object["currentVersion"] = status.current_version;
  object["availableVersion"] = status.available_version ? nlohmann::ordered_json(*status.available_version)
                                                        : nlohmann::ordered_json(nullptr);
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
void on_update_worker(const shellkit::AppHandle& app, const shellkit::Invocation& call, const char* failure,
                      Job job) {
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
  on_update_worker(app, call, "update_check_failed",
                   [call](const shellkit::AppHandle& alive) { call.responder.resolve(to_json(check_for_update(*alive))); });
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
