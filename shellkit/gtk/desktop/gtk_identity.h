#pragma once
// How the application presents itself to the desktop beyond its window
// class: the name assistive technologies read for it, and the icon its
// windows carry.
//
// UI thread, after the toolkit started.

#include <string>

namespace shellkit::gtk {

// The application's human name (g_get_application_name), which the
// accessibility tree's root reports too. GTK would name that root after the
// program name, which is the desktop id here (the window class needs it).
void set_application_name(const std::string& name);

// Makes the icon theme look for the application's icons in the share/icons
// folder the program is shipped with first: beside it in the build tree
// (build/share), one level up in the install folder (bin/ and share/). An
// installed copy finds them through the desktop's data folders as well; a
// program run from its build tree then shows the same icon.
void add_program_icons();

}  // namespace shellkit::gtk
