#pragma once
// What a click on a notification does: bring the user to the notification's
// page in a window of the same account (`main` first), restored and focused.
// A click that arrives before any page reported an account waits in a short
// queue (pending) until one does.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shellkit/app/app.h"
#include "src/notifications/records.h"
#include "src/notifications/state.h"

namespace kestrune::notifications {

// Any thread. Checks the destination against the built-in app URL (an
// invalid one is dropped) and posts the window work to the UI thread; a click
// whose application is gone by then does nothing. Returns at once. The
// notification server's activation token, when it sent one, goes with the
// focus request of a window found at once (a queued click has outlived it).
void activate(const std::shared_ptr<shellkit::App>& app, const Destination& destination,
              std::optional<std::string> activation_token = std::nullopt);

// Lock held. Removes the queued clicks that died (older than pending_life at
// now) and those whose account some window now reports, and returns the
// latter's destinations in queue order; the rest keep their order.
std::vector<Destination> take_activations(State& state, std::chrono::nanoseconds now);

// Lock held. Queues a click: dead entries go first, then the oldest while 32 are queued.
void queue_activation(State& state, std::chrono::nanoseconds now, Destination destination);

}  // namespace kestrune::notifications
