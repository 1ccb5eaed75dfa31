#pragma once
// The readiness watch: every load of a web-app document must complete a short
// handshake on the event bus within 8 seconds, or the window shows the
// offline page.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/support/guarded.h"
#include "shellkit/app/window.h"

namespace kestrune {

// One per window, shared by its hooks, its handshake listeners and its
// waiting timers; always reached through its Guarded lock.
struct PendingLoad {
  std::optional<std::uint64_t> started;  // generation current at the last "started" report
  std::string url;                       // the watched document, as passed to begin
  std::uint64_t generation = 0;
  bool ready = false;
  bool loaded = false;

  // Starts watching url and returns the generation to watch; a fragment jump
  // within a ready document keeps the current one.
  std::uint64_t begin(std::string_view new_url);
  void mark_ready(std::string_view href);
  std::optional<std::uint64_t> challenge_generation(std::string_view href) const;
  void report_started();
  void report_finished();
};

using SharedPendingLoad = std::shared_ptr<shellkit::Guarded<PendingLoad>>;

// The part of a URL text before its first "#".
std::string_view document_part(std::string_view url);

namespace offline {

inline constexpr std::chrono::seconds readiness_timeout{8};

// Registers the "desktop-app-ready-probe" and "desktop-app-ready" listeners on
// the window.
void listen_for_ready(const shellkit::Window& window, const SharedPendingLoad& record);

// Returns at once; 8 seconds later, on the UI thread, shows the offline page
// if generation is still current and not ready. Earlier timers stay armed.
void arm_timeout(const shellkit::Window& window, const SharedPendingLoad& record, std::uint64_t generation);

}  // namespace offline
}  // namespace kestrune
