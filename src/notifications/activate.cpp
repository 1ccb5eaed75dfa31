/*
 * Turns a click on a notification into a focused window on the page it leads to. activate checks
 * the destination and posts carry_out to the UI thread, which picks the account's windows under
 * the state lock and works on them after releasing it. While no window is recorded, the click
 * waits in state.pending, oldest first, until take_activations hands it out or it grows too old.
 */
#include "src/notifications/activate.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "src/notifications/destination_url.h"
#include "src/notifications/withdraw.h"
#include "src/settings.h"
#include "src/windows/desktop_window.h"

namespace kestrune::notifications {

namespace {

// The limit is inclusive: an entry aged exactly pending_life still counts as alive.
bool alive(const PendingActivation& entry, std::chrono::nanoseconds now) {
  return now - entry.queued_at <= pending_life;
}

// The UI-thread half of a click.
void carry_out(shellkit::App& app, const Destination& destination, const std::optional<std::string>& token) {
  const auto state = app.state<NotificationState>();
  if (!state) {
    return;
  }
  const auto now = app.now();
  // The labels of the destination's account; nullopt when the click was queued.
  auto labels = state->with([&](State& s) -> std::optional<std::vector<std::string>> {
    auto matching = account_windows(s, destination.account_id);
    // Queues only while no window is recorded for any account. If other accounts have windows but
    // this one has none, the empty list is returned and the click ends without effect.
    if (matching.empty() && s.windows.empty()) {
      queue_activation(s, now, destination);
      return std::nullopt;
    }
    return matching;
  });
  if (!labels || !*labels) {
    return;  // damaged lock, or queued
  }
  // `main` first, the others after it in their order.
  std::vector<std::string> ordered;
  ordered.reserve((*labels)->size());
  // Two passes keep the relative order: labels a, main, b become main, a, b.
  std::ranges::copy_if(**labels, std::back_inserter(ordered), [](const auto& label) { return label == main_label; });
  std::ranges::copy_if(**labels, std::back_inserter(ordered), [](const auto& label) { return label != main_label; });
  for (const auto& label : ordered) {
    // The lock is released by now, so a label may no longer have a window. Any failed step moves
    // on to the next label, and the first usable window ends the loop.
    const auto window = app.get_window(label);
    if (!window) {
      continue;
    }
    const auto current = window->url();
    if (!current) {
      continue;
    }
    const auto base = shellkit::url::Url::parse(*current);
    if (!base) {
      continue;
    }
    const auto target = destination_url(*base, destination);
    if (!target) {
      continue;
    }
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus(token);
    (void)window->navigate(*target);
    // Opened: the notification has done its work, even where the server leaves it up.
    withdraw_destination(app, destination);
    return;
  }
}

}  // namespace

void activate(const std::shared_ptr<shellkit::App>& app, const Destination& destination,
              std::optional<std::string> activation_token) {
  if (!app) {
    return;
  }
  static const auto default_url = shellkit::url::Url::parse(default_app_url());
  // Checked before posting, so an invalid destination never reaches the pending queue. carry_out
  // checks again against the URL of the window it found.
  if (!default_url || !destination_url(*default_url, destination)) {
    return;
  }
  // The job holds a weak pointer, so a waiting click does not keep the application alive.
  app->post([weak = std::weak_ptr<shellkit::App>(app), destination, token = std::move(activation_token)] {
    if (const auto alive_app = weak.lock()) {
      carry_out(*alive_app, destination, token);
    }
  });
}

std::vector<Destination> take_activations(State& state, std::chrono::nanoseconds now) {
  std::vector<Destination> taken;
  std::deque<PendingActivation> kept;
  for (auto& entry : state.pending) {
    if (!alive(entry, now)) {
      continue;
    }
    const bool reported = std::ranges::any_of(
        state.windows, [&](const auto& window) { return window.second.account_id == entry.destination.account_id; });
    if (reported) {
      taken.push_back(std::move(entry.destination));
    } else {
      kept.push_back(std::move(entry));
    }
  }
  // The loop has moved entries out of the old queue, so it is replaced as a whole.
  state.pending = std::move(kept);
  return taken;
}

void queue_activation(State& state, std::chrono::nanoseconds now, Destination destination) {
  std::erase_if(state.pending, [&](const PendingActivation& entry) { return !alive(entry, now); });
  // Makes room for one more: with a limit of 32, a full queue drops to 31 and the push brings it
  // back to 32.
  while (state.pending.size() >= pending_limit) {
    state.pending.pop_front();
  }
  state.pending.push_back(PendingActivation{now, std::move(destination)});
}

}  // namespace kestrune::notifications
