#pragma once
// How the running shell answers the desktop: later launches handed over by
// the single-instance socket, and requests on the application's bus name
// (the desktop entry is DBusActivatable; the bus starts the program when it
// does not run, and the start-up is the same as a command-line one).
//
// - A launch's deep links go to the pages (the deep-link service). A launch
//   that carries deep links and nothing else changes no window's visibility
//   or focus: the page decides what a link means. Any other launch, with
//   no arguments or with others beside its links, brings main back.
// - Activate (the launcher, a dock) brings main back.
// - Open is a launch whose arguments are the URIs.
// - ActivateAction notification_click_action, with the notification's
//   sealed identifier as its target (click_seal.h), is a click on it: the
//   Destination goes to notifications::activate, the same validation and
//   queue as any click. Every other action, a target without this shell's
//   seal (anyone on the session bus may call), and one that is not a
//   Destination, is ignored.

#include <optional>
#include <string>
#include <vector>

#include "shellkit/app/app.h"

namespace kestrune {

// Any thread. args: program path first.
void handle_launch(const shellkit::AppHandle& app, const std::vector<std::string>& args,
                   std::optional<std::string> activation_token = std::nullopt);

// Any thread. Shows what the menu's Hide hid, then un-minimizes, shows and
// focuses main (under the desktop's activation token when there is one).
void bring_main_back(const shellkit::AppHandle& app, std::optional<std::string> activation_token = std::nullopt);

// UI thread, once at start-up: takes the application's bus name, when the
// backend has a bus, and answers its requests as above.
void serve_application_bus(const shellkit::AppHandle& app);

}  // namespace kestrune
