/*
 * Lets a page start a new epoch for its window and then report its account under that epoch. The
 * page passes the number it got from reset back with each report, and a report carrying another
 * number is turned away. An accepted report changes the state under the lock and takes the queued
 * clicks out; these are activated once the lock is released, and then notifications the user is
 * already reading are withdrawn. The two body functions turn the results into replies to the page.
 */
#include "src/notifications/state_commands.h"

#include "src/notifications/activate.h"
#include "src/notifications/withdraw.h"

namespace kestrune::notifications {

namespace {
constexpr char state_error[] = "notification_state";
constexpr char epoch_error[] = "notification_epoch";
constexpr char identity_error[] = "notification_identity";
}  // namespace

std::expected<std::uint64_t, std::string> reset_command(shellkit::App& app, std::string_view label) {
  const auto state = app.state<NotificationState>();
  if (!state) {
    return std::unexpected(state_error);
  }
  const auto epoch = state->with([&](State& s) { return reset_window(s, label); });
  if (!epoch) {
    return std::unexpected(state_error);
  }
  return *epoch;
}

std::expected<std::vector<Destination>, std::string> report_window_state(
    State& state, std::string_view label, const std::optional<std::string>& account_id,
    const std::optional<std::string>& inbox_website_id, std::uint64_t epoch, std::chrono::nanoseconds now) {
  // Checked before anything is changed, so a late report from an earlier page load cannot
  // overwrite the current one: with the window at epoch 3, a report for epoch 2 ends here.
  const auto current = state.epochs.find(label);
  if (current == state.epochs.end() || current->second != epoch) {
    return std::unexpected(epoch_error);
  }
  // The old entry goes before the new ids are checked, so a report with an invalid id leaves the
  // window without an account.
  bool had_entry = false;
  if (const auto old = state.windows.find(label); old != state.windows.end()) {
    state.windows.erase(old);
    had_entry = true;
  }
  if (!account_id) {
    // The queue is emptied only when an account was really dropped. A page that reports no account
    // twice clears it at most the first time, and clicks queued in between stay.
    if (had_entry) {
      state.pending.clear();
    }
  } else {
    // Both ids are checked only when an account is given; without one, the inbox id is not looked
    // at.
    if (!valid_identity(*account_id) || (inbox_website_id && !valid_identity(*inbox_website_id))) {
      return std::unexpected(identity_error);
    }
    // The inbox id only has to be valid; switching accounts keeps the queue.
    state.windows.insert_or_assign(std::string(label), WindowState{*account_id});
  }
  return take_activations(state, now);
}

std::expected<void, std::string> window_state_command(const shellkit::AppHandle& app, std::string_view label,
                                                      const std::optional<std::string>& account_id,
                                                      const std::optional<std::string>& inbox_website_id,
                                                      std::uint64_t epoch) {
  const auto state = app->state<NotificationState>();
  if (!state) {
    return std::unexpected(state_error);
  }
  const auto now = app->now();
  auto taken =
      state->with([&](State& s) { return report_window_state(s, label, account_id, inbox_website_id, epoch, now); });
  // Two layers of result: the outer one fails when the lock is damaged, the inner one carries the
  // report's own error code.
  if (!taken) {
    return std::unexpected(state_error);
  }
  if (!*taken) {
    return std::unexpected(taken->error());
  }
  // The lock is released: activate takes it again on the UI thread.
  for (const auto& destination : **taken) {
    activate(app, destination);
  }
  // The page may now show an inbox the user reads: its notifications go.
  if (app->on_ui_thread()) {
    withdraw_read(*app);
  } else {
    // Off the UI thread the withdrawal is posted, and the weak pointer lets the application end
    // before the job runs.
    app->post([weak = std::weak_ptr<shellkit::App>(app)] {
      if (const auto alive = weak.lock()) {
        withdraw_read(*alive);
      }
    });
  }
  return {};
}

void reset_body(shellkit::App& app, const shellkit::Invocation& call) {
  const auto epoch = reset_command(app, call.window.label());
  if (epoch) {
    call.responder.resolve(*epoch);
  } else {
    call.responder.reject(epoch.error());
  }
}

void window_state_body(const shellkit::AppHandle& app, const shellkit::Invocation& call,
                       const std::optional<std::string>& account_id, const std::optional<std::string>& inbox_website_id,
                       std::uint64_t epoch) {
  const auto result = window_state_command(app, call.window.label(), account_id, inbox_website_id, epoch);
  if (result) {
    call.responder.resolve(nullptr);
  } else {
    call.responder.reject(result.error());
  }
}

}  // namespace kestrune::notifications
