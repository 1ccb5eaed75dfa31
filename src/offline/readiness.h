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

#include "shellkit/app/window.h"
#include "shellkit/support/guarded.h"

namespace kestrune {

// One per window, shared by its hooks, its handshake listeners and its
// waiting timers; always reached through its Guarded lock.
struct PendingLoad {
  std::optional<std::uint64_t> started;  // generation current at the last "started" report
  std::string url;                       // the watched document, as passed to begin
  std::uint64_t generation = 0;
  bool ready = false;
  bool loaded = false;
  // Whether the current generation's timer may still show the offline page:
  // not once it has, nor once the load was given up, nor while the window's
  // document is gone with its engine process.
  bool watching = true;
  // The current generation's offline timer while it is armed (0: none). The
  // handshake's end takes it back, so a ready window leaves no timer behind.
  std::uint64_t timer = 0;
  // The document the window showed when begin started the current
  // generation, as it was watched then; kept until the new document starts.
  // It is what stays when the new load is given up.
  struct Shown {
    std::string url;
    bool ready = false;
    bool loaded = false;
    bool watching = false;
  };
  std::optional<Shown> shown;

  // Starts watching url and returns the generation to watch; a fragment jump
  // within a ready document keeps the current one.
  std::uint64_t begin(std::string_view new_url);
  void mark_ready(std::string_view href);
  std::optional<std::uint64_t> challenge_generation(std::string_view href) const;
  void report_started();
  void report_finished();
  // The current generation's load was refused or given up before its
  // document started: its watch is cancelled and the document still shown
  // is watched as before that load began (ready stays ready). With nothing
  // shown, nothing is watched: a refused address is never retried.
  void abandon();
  // Whether the timer of generation g is to show the offline page now.
  bool offline_due(std::uint64_t g) const { return watching && !ready && generation == g; }
  // The offline page replaced the window's page for the current generation.
  void offline_shown() { watching = false; }
  // The window's document ended with its engine process; nothing is watched
  // until the next begin.
  void document_gone();
};

using SharedPendingLoad = std::shared_ptr<shellkit::Guarded<PendingLoad>>;

// The part of a URL text before its first "#".
std::string_view document_part(std::string_view url);

namespace offline {

inline constexpr std::chrono::seconds readiness_timeout{8};

// Registers the "desktop-app-ready-probe" and "desktop-app-ready" listeners on
// the window.
void listen_for_ready(const shellkit::Window& window, const SharedPendingLoad& record);

// UI thread, without the record's lock. Returns at once; 8 seconds later
// shows the offline page if generation is still current and not ready. The
// earlier generation's timer, which could no longer act, is taken back; the
// handshake's end takes this one back.
void arm_timeout(const shellkit::Window& window, const SharedPendingLoad& record, std::uint64_t generation);

}  // namespace offline
}  // namespace kestrune
