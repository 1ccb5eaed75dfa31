#pragma once
// Why an update install failed. The page learns only that it failed (one
// code for all of these); the step and its reason go to the log, so that
// support can tell a bad signature from a full disk.

#include <string>
#include <string_view>

namespace shellkit::services::update {

enum class InstallStep {
  download,   // the package did not arrive
  signature,  // it arrived, but its signature does not verify or names another release
  space,      // the disk beside the installation cannot hold it unpacked
  unpacking,  // it cannot be unpacked, or what it unpacks to is not the offered installation
  swap,       // the new folder could not take the installation's place
  restart,    // installed, but the new program could not be started
};

struct InstallFailure {
  InstallStep step;
  std::string reason;
};

constexpr std::string_view step_name(InstallStep step) {
  switch (step) {
    case InstallStep::download: return "download";
    case InstallStep::signature: return "signature";
    case InstallStep::space: return "space";
    case InstallStep::unpacking: return "unpacking";
    case InstallStep::swap: return "swap";
    case InstallStep::restart: return "restart";
  }
  return "unknown";
}

// The one log line: "update install failed (<step>): <reason>".
inline std::string log_line(const InstallFailure& failure) {
  return "update install failed (" + std::string(step_name(failure.step)) + "): " + failure.reason;
}

}  // namespace shellkit::services::update
