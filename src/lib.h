#pragma once
// The shell's spine: assembly, start-up and the application-wide handlers.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "shellkit/builder/app_builder.h"
#include "shellkit/url/url.h"
#include "src/program_options.h"

namespace kestrune {

// Runs the desktop shell of these settings (make_settings; the backend was
// made with the same) on the platform's backend, with the desktop's
// notification server that the backend offers. Returns the loop's exit
// status once the application has ended (1 when it could not be built).
int run(std::unique_ptr<shellkit::Backend> backend, shellkit::Settings settings, StartOptions options = {});

// Builds and runs the application on the given backend with the given
// settings (the desktop's notification server is the backend's). Returns
// the exit status; a failing build prints "error while building the
// Kestrune desktop app: <error>" and returns 1.
int run_with(std::unique_ptr<shellkit::Backend> backend, shellkit::Settings settings, std::ostream& errors,
             std::function<void(const shellkit::AppHandle&)> on_built = {}, StartOptions options = {});

// The registrations of the assembly, in their fixed order.
shellkit::AppBuilder assemble();

// The app URL: the environment's override when it is Unicode text that parses
// as an absolute URL, else the built-in default.
shellkit::url::Url choose_app_url(const char* override_value);

// The set-up step, run once the event loop is ready.
shellkit::Status setup(const shellkit::AppHandle& app);
void on_window_event(const shellkit::Window& window, shellkit::WindowEvent& event);
void on_run_event(const shellkit::AppHandle& app, shellkit::RunEvent event);
void on_second_launch(const shellkit::AppHandle& app, std::vector<std::string> args, std::string cwd);

}  // namespace kestrune
