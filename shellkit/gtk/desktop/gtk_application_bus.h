#pragma once
// The application on the session bus: owns the name (the desktop entry's
// identifier) and serves org.freedesktop.Application at the object path made
// from it ("org.example.app" at /org/example/app), as desktop entries with
// DBusActivatable=true are activated (freedesktop's D-Bus activation of
// desktop entries, as launchers such as gio, xdg-open and exo-open call it):
//
//   Activate(a{sv} platform_data)                             -> activate
//   Open(as uris, a{sv} platform_data)                        -> open
//   ActivateAction(s name, av parameter, a{sv} platform_data) -> action
//
// platform_data's "activation-token" (else "desktop-startup-id") goes with
// the request. Every call is answered at once; the request is handled on
// the UI thread's main context, where GIO delivers it.
//
// When another connection owns the name, this one waits in the bus's queue
// for it (a restarted copy takes it once the old process's connection is
// gone); no bus at all leaves the application without the name.

#include <memory>
#include <string>

#include "shellkit/desktop/application_bus.h"

namespace shellkit::gtk {

std::shared_ptr<ApplicationBus> make_application_bus(std::string desktop_id);

// "/" + the identifier with "." as "/" and "-" as "_".
std::string application_object_path(std::string_view desktop_id);

}  // namespace shellkit::gtk
