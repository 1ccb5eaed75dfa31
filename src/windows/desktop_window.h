#pragma once
// Every native window of the shell comes from open_desktop_window: the fixed
// look, the user agent, the document-start scripts, the navigation policy and
// the readiness watch.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shellkit/app/app.h"
#include "shellkit/url/url.h"

namespace kestrune {

inline constexpr char main_label[] = "main";
inline constexpr char window_title[] = "Kestrune";
inline constexpr shellkit::LogicalSize window_size{1200, 820};
inline constexpr shellkit::LogicalSize window_min_size{820, 600};
// The size and minimum size a window gets on a display: the two above where
// they fit its work area, less where they do not.
shellkit::FittedSize window_size_on(const shellkit::Display& display);

// The browser text, a space and the shell's product token.
const std::string& user_agent();

// The three scripts every top-frame document starts with, in order, for a
// window opened on start_url.
std::vector<std::string> document_start_scripts(const shellkit::url::Url& start_url);

// Builds the window; after a successful build everything is best effort.
// position is ignored where the window system places windows (Wayland); the
// main window then gets back only its saved size and maximized state.
// UI thread.
enum class WindowVisibility { shown, hidden };
shellkit::Result<shellkit::Window> open_desktop_window(const shellkit::AppHandle& app, const std::string& label,
                                                       shellkit::url::Url url,
                                                       std::optional<std::pair<double, double>> position,
                                                       WindowVisibility visibility = WindowVisibility::shown);

// The window with keyboard focus, else `main` (visible or not), else nothing.
std::optional<shellkit::Window> focused_desktop_window(const shellkit::AppHandle& app);

// 1200 x 820, top-left on the primary display's origin, then centred; every
// step's failure is ignored.
void place_default_on_main_display(const shellkit::Window& window);

// Yes only when a complete saved rectangle for `main` and a non-empty display
// list could be read and the rectangle touches no display.
bool saved_window_is_off_screen(const std::filesystem::path& state_file,
                                const shellkit::Result<std::vector<shellkit::Display>>& displays);

// <configuration folder>/.window-state.json
std::filesystem::path window_state_file(const shellkit::App& app);

}  // namespace kestrune
