#include "shellkit/app/activation_token.h"

#include "shellkit/app/app.h"

namespace shellkit {

Status focus_with_token(App& app, const Window& window, const std::string& token) {
  if (!window.exists()) {
    return window.set_focus();  // fails softly, as for any window that is gone
  }
  if (auto* tokens = dynamic_cast<ActivationTokenFocus*>(&app.backend())) {
    return tokens->set_focus_with_token(window.id(), token);
  }
  return window.set_focus();
}

}  // namespace shellkit
