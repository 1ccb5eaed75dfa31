/*
 * Sets up browser sign-ins and keeps the list of those still waiting. SignInListeners::start()
 * makes room in m_started, calls start_auth_listener() and stores the returned stop weakly, so the
 * list by itself keeps no listener's stop alive. The callback server and the lifetime timer are
 * handed the same ListenerStop, which is also what the list uses to end a sign-in early.
 */
#include "src/auth/start_auth_listener.h"

#include <string.h>

#include <nlohmann/json.hpp>

#include "shellkit/support/random_hex.h"
#include "src/auth/challenge.h"

namespace kestrune::auth {

std::shared_ptr<ListenerStop> start_auth_listener(const shellkit::AppHandle& app, std::string request_id,
                                                  ListenerTimeouts timeouts) {
  std::string state = shellkit::random_hex();
  std::string verifier = shellkit::random_hex();
  const std::string challenge = challenge_for(verifier);

  // Binding comes before the announcement because the event carries the port. The spawn comes
  // after it, so no code can be announced ahead of "desktop-auth-started".
  auto listener = bind_loopback_listener();
  if (!listener) {
    app->emit("desktop-auth-started", nlohmann::json{{"error", "bind_failed"}, {"requestId", request_id}});
    return nullptr;
  }
  const std::uint16_t port = bound_port(*listener);
  // Object keys are written in ascending order.
  app->emit("desktop-auth-started", nlohmann::json{{"challenge", challenge},
                                                   {"port", port},
                                                   {"requestId", request_id},
                                                   {"state", state},
                                                   {"verifier", verifier}});
  // Only the page keeps the verifier, for the code exchange.
  explicit_bzero(verifier.data(), verifier.size());

  std::weak_ptr<shellkit::App> weak = app;
  // The handler takes its own copy of state here, before the original is moved into the server
  // below.
  auto on_code = [weak, state](std::string code) {
    if (auto handle = weak.lock()) {
      handle->emit("desktop-auth-code", nlohmann::json{{"code", std::move(code)}, {"state", state}});
    }
  };
  auto stop = ListenerStop::make();
  if (!spawn_callback_server(std::move(*listener), std::move(state), timeouts, std::move(on_code), stop) || !stop) {
    return nullptr;  // without a stop, the listener's own clock still ends it
  }
  // The lifetime on the application's clock too, which tests can move.
  app->post_after(timeouts.lifetime, [weak_stop = std::weak_ptr<ListenerStop>(stop)] {
    if (auto held = weak_stop.lock()) {
      held->stop();
    }
  });
  return stop;
}

// Drops entries whose stop is gone or reports its end. Both count as ended, since the list holds
// weak references.
void SignInListeners::forget_ended() {
  std::erase_if(m_started, [](const Started& started) {
    const auto stop = started.stop.lock();
    return !stop || stop->ended();
  });
}

std::size_t SignInListeners::waiting() {
  forget_ended();
  return m_started.size();
}

void SignInListeners::start(const shellkit::AppHandle& app, const std::optional<shellkit::EventSource>& source,
                            std::string request_id) {
  // Ended sign-ins go first, so they neither count against the limit nor get a failure announced
  // for them.
  forget_ended();
  if (source) {
    // The document's earlier sign-in gives way to its new one.
    std::erase_if(m_started, [&](const Started& started) {
      if (started.source != source) {
        return false;
      }
      if (const auto stop = started.stop.lock()) {
        stop->stop();
      }
      return true;
    });
  }
  // With four waiting, 4 >= 4 ends the front entry and leaves three; the new one then makes four
  // again.
  while (m_started.size() >= max_waiting_sign_ins) {
    Started oldest = std::move(m_started.front());
    m_started.erase(m_started.begin());
    if (const auto stop = oldest.stop.lock()) {
      stop->stop();
    }
    app->emit("desktop-auth-started", nlohmann::json{{"error", "bind_failed"}, {"requestId", oldest.request_id}});
  }
  const std::string id = request_id;
  if (auto stop = start_auth_listener(app, std::move(request_id), m_timeouts)) {
    m_started.push_back({source, id, stop});
  }
}

void SignInListeners::document_gone(shellkit::WindowId window) {
  std::erase_if(m_started, [&](const Started& started) {
    // Entries without a source belong to no window and stay; they still count towards the limit.
    if (!started.source || started.source->window != window) {
      return false;
    }
    if (const auto stop = started.stop.lock()) {
      stop->stop();
    }
    return true;
  });
}

}  // namespace kestrune::auth
