#include "src/auth/start_auth_listener.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "src/auth/challenge.h"
#include "src/auth/random_hex.h"

namespace kestrune::auth {

void start_auth_listener(const shellkit::AppHandle& app, std::string request_id, ListenerTimeouts timeouts) {
  std::string state = random_hex();
  std::string verifier = random_hex();
  const std::string challenge = challenge_for(verifier);

  auto listener = bind_loopback_listener();
  if (!listener) {
    app->emit("desktop-auth-started", nlohmann::json{{"error", "bind_failed"}, {"requestId", request_id}});
    return;
  }
  const std::uint16_t port = bound_port(*listener);
  // Object keys are written in ascending order.
  app->emit("desktop-auth-started", nlohmann::json{{"challenge", challenge},
                                                   {"port", port},
                                                   {"requestId", request_id},
                                                   {"state", state},
                                                   {"verifier", verifier}});
  // Only the page keeps the verifier, for the code exchange.
  sodium_memzero(verifier.data(), verifier.size());

  std::weak_ptr<shellkit::App> weak = app;
  auto on_code = [weak, state](std::string code) {
    if (auto handle = weak.lock()) {
      handle->emit("desktop-auth-code", nlohmann::json{{"code", std::move(code)}, {"state", state}});
    }
  };
  (void)spawn_callback_server(std::move(*listener), std::move(state), timeouts, std::move(on_code));
}

}  // namespace kestrune::auth
