#pragma once
// The one shared notification state, and the per-window reading state that
// pages report: which account the page in a window is signed in to, and the
// window's epoch (a counter advanced whenever the page starts over).
//
// Every operation takes the NotificationState lock, works on State, and
// releases it; none holds it across a window query, a call into the system
// or another lock. A holder that failed damages the lock for good (Guarded).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shellkit/app/app.h"
#include "shellkit/support/guarded.h"
#include "src/notifications/event_keys.h"
#include "src/notifications/records.h"

namespace kestrune::notifications {

inline constexpr std::size_t remembered_limit = 10'000;
inline constexpr std::size_t pending_limit = 32;
inline constexpr std::size_t reserved_limit = 512;
// How many destinations of notifications on screen are kept to withdraw
// them once read; beyond that the oldest is forgotten (and stays until the
// server or the user closes it).
inline constexpr std::size_t shown_limit = 1024;
// A queued click is alive while its age is at most this, exactly.
inline constexpr std::chrono::nanoseconds pending_life = std::chrono::seconds(30);

// A click that found no window to act on yet.
struct PendingActivation {
  std::chrono::nanoseconds queued_at;  // the application's monotonic clock
  Destination destination;
};

// The reading state of a window whose page reported an account.
struct WindowState {
  std::string account_id;
};

struct State {
  RememberedKeys remembered;                                 // handled keys, oldest first
  std::deque<PendingActivation> pending;                     // queued clicks, oldest first
  std::map<std::string, WindowState, std::less<>> windows;   // by window label
  std::map<std::string, std::uint64_t, std::less<>> epochs;  // by window label; never removed
  EventKeySet reserved;                                      // keys whose delivery is under way
  std::deque<Destination> shown;                             // sent, not yet withdrawn; oldest first, no two equal
};

// Registered with the application as shared state, before anything else.
class NotificationState : public shellkit::Guarded<State> {
 public:
  // Any thread: true the first time only (the clicks are listened for once).
  bool mark_set_up() { return !m_set_up.exchange(true); }

 private:
  std::atomic<bool> m_set_up{false};
};

// Lock held. Drops the window's reading state (emptying every queued click
// when it had one) and advances its epoch; the first reset of a label gives 1.
std::uint64_t reset_window(State& state, std::string_view label);

// Takes the lock itself and resets the label; a damaged lock, or an
// application without the state, does nothing. Called when a page starts
// loading in a window and when a window is destroyed.
void clear_window(const shellkit::App& app, std::string_view label);

// Lock held. True when the label's epoch is the given one and its page
// reported exactly this account.
bool current_identity(const State& state, std::string_view label, std::uint64_t epoch, std::string_view account_id);

// Lock held. The labels of the windows whose page reported this account, in
// label order.
std::vector<std::string> account_windows(const State& state, std::string_view account_id);

// 1 to 256 bytes, each an ASCII letter, an ASCII digit, '_' or '-'.
bool valid_identity(std::string_view text);

}  // namespace kestrune::notifications
