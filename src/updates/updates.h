#pragma once
// The web app's update commands: desktop_update_check tells the page whether
// a newer version is offered; desktop_update_install, from the focused
// window after an offer, downloads, verifies and installs it and restarts
// the application into it.

#include <atomic>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shellkit/app/app.h"

namespace kestrune {

// Set (release) whenever desktop_update_check reports an offered version;
// never cleared while the process runs. desktop_update_install reads it
// (acquire) and refuses without it.
extern std::atomic<bool> UPDATE_SEEN;

struct UpdateStatus {
  std::string current_version;
  std::optional<std::string> available_version;
  bool supported = false;
  bool check_failed = false;
};

// {"currentVersion", "availableVersion", "supported", "checkFailed"}, in this order.
nlohmann::ordered_json to_json(const UpdateStatus& status);

// The check, off the UI thread. Never fails: every outcome is in the status.
UpdateStatus check_for_update(shellkit::App& app);

// Command bodies (asynchronous). They hand their network and disk work to
// the updater's own worker, so that a slow update server holds up no other
// command's task on the async runtime.
void run_update_check(const shellkit::AppHandle& app, const shellkit::Invocation& call);
// Replies only with an error code: on success the application restarts.
void run_update_install(const shellkit::AppHandle& app, const shellkit::Invocation& call);

}  // namespace kestrune
