#pragma once
// The desktop's places and handlers for downloaded files: the download
// folder, opening a file with its default application, showing it in the
// file manager.
//
// UI thread.

#include <filesystem>

#include <functional>

#include "shellkit/app/backend.h"

namespace shellkit::gtk {

// $XDG_DOWNLOAD_DIR when it is an absolute path, else the desktop's
// download folder (user-dirs.dirs), else ~/Downloads.
Result<std::filesystem::path> desktop_download_folder();

// The file in its default application.
Status open_with_default_application(const std::filesystem::path& file);

// The file manager shows the file selected in its folder (the
// org.freedesktop.FileManager1 service); without one, the folder opens in
// its default application. Asynchronous: on_failure runs (on the UI thread)
// when neither could show it.
void show_in_folder(const std::filesystem::path& file, std::function<void()> on_failure);

}  // namespace shellkit::gtk
