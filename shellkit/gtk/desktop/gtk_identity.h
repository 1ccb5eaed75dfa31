#pragma once
// How the application presents itself to the desktop beyond its window
// class: the name assistive technologies read for it, and the icon its
// windows carry.
//
// UI thread, after the toolkit started.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shellkit/gtk/gtk_handles.h"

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

// Gives every window the application's icon by its name in the icon theme,
// at the sizes window managers and docks draw (16 to 128 pixels). GTK's own
// default by name would load every size the theme has, up to 512 pixels, and
// keep them all for as long as a window lives.
void set_window_icons(const std::string& name);

// The share/icons folder the program is shipped with, if there is one.
const std::optional<std::filesystem::path>& program_icon_folder();

// The application's icon at those sizes, from its hicolor PNGs (the
// program's own folder first, then the desktop's data folders); the sizes
// that are not installed are left out.
std::vector<GObjectPtr<GdkPixbuf>> application_icons(const std::string& name, std::span<const int> sizes);

}  // namespace shellkit::gtk
