#pragma once
// The application on the desktop's message bus: one name per user session,
// through which the desktop activates the application (its launcher, a
// dock), opens URLs with it, and invokes its actions, such as the click on a
// notification that the desktop kept after the process that posted it ended.
// The bus starts the program when nobody owns the name. A backend that has a
// session bus offers it (Backend::application_bus); the GTK backend's owns
// the name and serves org.freedesktop.Application.
//
// Threading: serve is called on the UI thread and requests arrive there.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shellkit {

struct ApplicationRequest {
  enum class Kind {
    activate,  // the user activated the application (reopen)
    open,      // the desktop opens uris with the application
    action,    // the desktop invokes the application's action
  };
  Kind kind = Kind::activate;
  std::vector<std::string> uris;                // open
  std::string action;                           // action: its name
  std::optional<std::string> target;            // action: its parameter, when it is one string
  std::optional<std::string> activation_token;  // the desktop's leave to take the focus, if it gave one
};

class ApplicationBus {
 public:
  virtual ~ApplicationBus() = default;
  using Handler = std::function<void(const ApplicationRequest&)>;
  // Takes the application's name and hands every request to handler, from
  // now until the application ends. Called once.
  virtual void serve(Handler handler) = 0;
};

}  // namespace shellkit
