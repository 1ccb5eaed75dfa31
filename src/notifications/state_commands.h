#pragma once
// The two synchronous commands by which a page keeps its window's reading
// state: desktop_notification_reset (the window's new epoch) and
// desktop_notification_window_state (the signed-in account under that epoch).
// Both run on the UI thread as the call is routed, for the calling window.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shellkit/app/app.h"
#include "src/notifications/records.h"
#include "src/notifications/state.h"

namespace kestrune::notifications {

// The window's new epoch, or "notification_state".
std::expected<std::uint64_t, std::string> reset_command(shellkit::App& app, std::string_view label);

// Lock held. The report's work on the state: "notification_epoch" when the
// epoch is not the window's current one (nothing changes);
// "notification_identity" when the account or inbox id is not a valid id (the
// window's old reading state is gone). On success the queued clicks that
// became actionable, in queue order.
std::expected<std::vector<Destination>, std::string> report_window_state(
    State& state, std::string_view label, const std::optional<std::string>& account_id,
    const std::optional<std::string>& inbox_website_id, std::uint64_t epoch, std::chrono::nanoseconds now);

// Takes the lock ("notification_state" when damaged), reports, releases it,
// then hands each released click to activate.
std::expected<void, std::string> window_state_command(const shellkit::AppHandle& app, std::string_view label,
                                                      const std::optional<std::string>& account_id,
                                                      const std::optional<std::string>& inbox_website_id,
                                                      std::uint64_t epoch);

// The command bodies of the shell's table (commands.h), with the decoded
// arguments: run, reply.
void reset_body(shellkit::App& app, const shellkit::Invocation& call);
void window_state_body(const shellkit::AppHandle& app, const shellkit::Invocation& call,
                       const std::optional<std::string>& account_id, const std::optional<std::string>& inbox_website_id,
                       std::uint64_t epoch);

}  // namespace kestrune::notifications
