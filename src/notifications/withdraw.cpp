/*
 * Tracks the destinations of notifications on screen and takes them back once read. withdraw_read
 * copies the list under the lock, asks the windows without it, and passes the read ones to
 * withdraw_all, which forgets them and then tells the server.
 */
#include "src/notifications/withdraw.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/notifications/reading_inbox.h"

namespace kestrune::notifications {

namespace {

// Forgets the destinations and asks the server to take them back.
void withdraw_all(shellkit::App& app, const std::vector<Destination>& destinations) {
  if (destinations.empty()) {
    return;
  }
  const auto state = app.state<NotificationState>();
  if (!state) {
    return;
  }
  (void)state->with([&](State& s) {
    // Forgotten before the server is looked up, so they leave the list even when there is no
    // server.
    std::erase_if(s.shown, [&](const Destination& shown) {
      return std::ranges::find(destinations, shown) != destinations.end();
    });
  });
  const auto server = app.notification_server();
  if (!server) {
    return;
  }
  for (const auto& destination : destinations) {
    server->withdraw_message(write_destination(destination));
  }
}

}  // namespace

void note_shown(State& state, Destination destination) {
  // Removing an equal entry first keeps the list free of duplicates and moves a repeated
  // destination to the newest end. With 1024 others present, one is popped and the push brings the
  // size back to 1024.
  std::erase(state.shown, destination);
  while (state.shown.size() >= shown_limit) {
    state.shown.pop_front();
  }
  state.shown.push_back(std::move(destination));
}

void withdraw_read(shellkit::App& app) {
  const auto state = app.state<NotificationState>();
  if (!state) {
    return;
  }
  auto shown = state->with([](const State& s) { return s.shown; });
  if (!shown || shown->empty()) {
    return;
  }
  // The windows are asked once per inbox (account and website), with the lock released.
  std::map<std::pair<std::string, std::string>, bool> reading;
  std::vector<Destination> read;
  for (auto& destination : *shown) {
    // The key copies its strings, so moving the destination out below leaves it intact. Three
    // notifications for one inbox cost one query.
    const auto inbox = std::make_pair(destination.account_id, destination.website_slug);
    auto it = reading.find(inbox);
    if (it == reading.end()) {
      it = reading.emplace(inbox, reading_inbox(app, destination)).first;
    }
    if (it->second) {
      read.push_back(std::move(destination));
    }
  }
  withdraw_all(app, read);
}

void withdraw_destination(shellkit::App& app, const Destination& destination) { withdraw_all(app, {destination}); }

}  // namespace kestrune::notifications
