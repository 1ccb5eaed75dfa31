#pragma once
// Taking back the notifications the shell showed once the user has seen
// what they are about: when a focused, visible window of the account shows
// their inbox (reading_inbox), and when a click opened one's page. The
// desktop's server then removes them from the screen and from its list, so
// that read messages do not pile up there.

#include "shellkit/app/app.h"
#include "src/notifications/records.h"
#include "src/notifications/state.h"

namespace kestrune::notifications {

// Lock held. The server took a notification for this destination: it is on
// screen (an equal one before it was replaced by it).
void note_shown(State& state, Destination destination);

// UI thread. Withdraws every notification on screen whose inbox the user
// now reads. Called whenever that may have become true: a window gained
// the focus, a page reported its account.
void withdraw_read(shellkit::App& app);

// UI thread. Withdraws the notification for this destination (a click
// opened its page).
void withdraw_destination(shellkit::App& app, const Destination& destination);

}  // namespace kestrune::notifications
