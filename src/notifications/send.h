#pragma once
// Sending a notification for a page (desktop_notification_send) and reading
// the permission (desktop_notification_permission), with the de-duplication
// of event keys: a key under way (reserved) or already handled (remembered)
// is never shown twice, and nothing is shown while the user already reads the
// inbox the notification points to.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shellkit/app/app.h"
#include "src/notifications/records.h"
#include "src/notifications/state.h"

namespace kestrune::notifications {

inline constexpr std::size_t title_limit = 256;  // bytes
inline constexpr std::size_t body_limit = 4096;  // bytes
inline constexpr std::size_t event_ids_limit = 50;
inline constexpr std::size_t event_id_limit = 512;  // bytes

// Lock held. The keys of the account's event ids that are neither under way,
// nor handled, nor earlier in the same list, in the given order, now reserved;
// "notification_busy" (nothing reserved) when they would take the reserved
// keys past 512.
std::expected<std::vector<EventKey>, std::string> reserve_events(State& state, std::string_view account_id,
                                                                 const std::vector<std::string>& event_ids);

// Lock held. The key is handled: no longer under way, at the back of the
// handled keys, of which the oldest leave beyond 10,000.
void remember(State& state, EventKey key);

// Whether the notification's own rules hold (lengths, ids, the destination
// against the page's URL): the send command's payload check.
bool valid_payload(const Notification& notification, const shellkit::url::Url& page_url);

// The command bodies, with the decoded arguments (asynchronous: they start on
// the async runtime; a send that waits for the notification server holds no
// worker meanwhile). The send reads its record from the "notification" object.
void send_body(const shellkit::AppHandle& app, const shellkit::Invocation& call, const nlohmann::json& object);
void permission_body(const shellkit::AppHandle& app, const shellkit::Invocation& call, bool request);

}  // namespace kestrune::notifications
