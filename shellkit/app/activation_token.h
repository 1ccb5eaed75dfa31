#pragma once
// Focus on behalf of another program's user action (a click on a desktop
// notification) that handed over an activation token: presented under it,
// the window may come to the front past the desktop's focus-stealing
// prevention. Backends that can use a token offer ActivationTokenFocus;
// elsewhere the window is focused as set_focus does.

#include <string>

#include "shellkit/app/backend.h"

namespace shellkit {

class App;
class Window;

class ActivationTokenFocus {
 public:
  virtual ~ActivationTokenFocus() = default;
  // UI thread.
  virtual Status set_focus_with_token(WindowId window, const std::string& token) = 0;
};

// UI thread.
Status focus_with_token(App& app, const Window& window, const std::string& token);

}  // namespace shellkit
