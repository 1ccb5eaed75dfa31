/*
 * Keeps which account each window's page reported, and an epoch per window label that tells one
 * page load from the next. reset_window starts a new epoch and forgets the account;
 * current_identity later accepts a report only if both still match.
 */
#include "src/notifications/state.h"

namespace kestrune::notifications {

std::uint64_t reset_window(State& state, std::string_view label) {
  if (const auto it = state.windows.find(label); it != state.windows.end()) {
    state.windows.erase(it);
    // Any queued click may have been waiting for this page's account.
    state.pending.clear();
  }
  auto it = state.epochs.find(label);
  if (it == state.epochs.end()) {
    // Starting at 0 makes the first reset return 1 and the next 2. The entry outlives the window's
    // reading state, so a label used again goes on counting and an old epoch does not match.
    it = state.epochs.emplace(std::string(label), 0).first;
  }
  return ++it->second;
}

void clear_window(const shellkit::App& app, std::string_view label) {
  const auto state = app.state<NotificationState>();
  if (!state) {
    return;
  }
  (void)state->with([&](State& s) { (void)reset_window(s, label); });
}

std::vector<std::string> account_windows(const State& state, std::string_view account_id) {
  std::vector<std::string> labels;
  for (const auto& [label, window] : state.windows) {
    if (window.account_id == account_id) {
      labels.push_back(label);
    }
  }
  return labels;
}

bool current_identity(const State& state, std::string_view label, std::uint64_t epoch, std::string_view account_id) {
  const auto epoch_it = state.epochs.find(label);
  if (epoch_it == state.epochs.end() || epoch_it->second != epoch) {
    return false;
  }
  const auto window_it = state.windows.find(label);
  return window_it != state.windows.end() && window_it->second.account_id == account_id;
}

bool valid_identity(std::string_view text) {
  if (text.empty() || text.size() > 256) {
    return false;
  }
  for (const char c : text) {
    // Explicit ranges keep the test independent of the locale: "a_1-B" passes, "a b" fails at the
    // space.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) {
      return false;
    }
  }
  return true;
}

}  // namespace kestrune::notifications
