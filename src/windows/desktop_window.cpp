/*
 * Builds the shell's windows and decides their size and place. open_desktop_window first makes a
 * pending-load record, a window slot and a crash record, all shared with the window's hooks, which
 * outlive the call. The hooks keep the load record in step with navigation and page loads, while
 * timeouts, the readiness listener and crash recovery work on that same record. The slot is filled
 * only once the window exists, so code that runs during creation must cope with an empty one. For
 * the main window, the saved rectangle is then judged against the displays before and after it is
 * restored.
 */
#include "src/windows/desktop_window.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "shellkit/services/overlay.h"
#include "shellkit/services/window_state.h"
#include "src/notifications/state.h"
#include "src/offline/policy.h"
#include "src/offline/readiness.h"
#include "src/offline/recovery.h"

namespace kestrune {

using json = nlohmann::json;

// Page scripts, compiled in.
extern const std::string_view notification_bridge_flag_js;
extern const std::string_view document_identity_js;
extern const std::string_view stray_file_guard_js;

namespace {

using WindowSlot = std::shared_ptr<shellkit::Guarded<std::optional<shellkit::Window>>>;

constexpr double button_inset_x = 16;
constexpr double button_inset_y = 18;

void inset_buttons(const shellkit::AppHandle& app, const shellkit::Window& window) {
  if (auto* overlay = app->service<shellkit::services::Overlay>()) {
    (void)overlay->set_button_inset(window, button_inset_x, button_inset_y);
  }
}

// An empty list gives false, the same answer as a rectangle off every display. Callers therefore
// rule out an empty list first, or a window would be taken for lost merely because no display was
// reported.
bool touches_any(const shellkit::Rect& rect, const std::vector<shellkit::Display>& displays) {
  for (const auto& d : displays) {
    if (shellkit::rects_touch(rect, d.rect)) {
      return true;
    }
  }
  return false;
}

// The default size a window shows for lack of room on its display is not
// the user's choice, and is not saved as one.
void note_default_fitted(const shellkit::AppHandle& app, const shellkit::Window& window,
                         const shellkit::Display& display) {
  auto* state = app->service<shellkit::services::WindowState>();
  if (state == nullptr) {
    return;
  }
  // A scale of zero or less would turn the sizes below into nothing or negatives, so it counts as
  // 1.
  const double scale = display.scale_factor > 0 ? display.scale_factor : 1.0;
  // Window sizes here are logical, while the state service is given physical ones: at scale 1.5,
  // 1200 x 820 becomes 1800 x 1230.
  const auto physical = [scale](shellkit::LogicalSize size) {
    return shellkit::Size{static_cast<std::uint32_t>(std::lround(size.width * scale)),
                          static_cast<std::uint32_t>(std::lround(size.height * scale))};
  };
  state->note_fitted(window, physical(window_size_on(display).size), physical(window_size));
}

// Restores the main window, falling back to the default place when the result would be out of
// sight. The rectangle is checked twice: in the state file before restoring, and on the live
// window afterwards.
void place_main_window(const shellkit::AppHandle& app, const shellkit::Window& window) {
  if (!window.placeable()) {
    // The compositor places windows (Wayland): saved positions cannot be
    // judged or applied, so only the size and maximized state come back.
    if (auto* state = app->service<shellkit::services::WindowState>()) {
      (void)state->restore(window, shellkit::services::WindowState::flags_size_position_maximized);
    }
    // A restore can leave a side of zero, which would show nothing; the default size replaces it.
    // A size that cannot be read is left alone.
    if (const auto size = window.inner_size(); size && (size->width == 0 || size->height == 0)) {
      (void)window.set_size(window_size);
    }
    return;
  }
  // Asked before the restore, so that a rectangle known to be off screen is not applied at all.
  if (saved_window_is_off_screen(window_state_file(*app), window.displays())) {
    place_default_on_main_display(window);
    return;
  }
  if (auto* state = app->service<shellkit::services::WindowState>()) {
    (void)state->restore(window, shellkit::services::WindowState::flags_size_position_maximized);
  }
  // The file check also answers no when the file is missing or unreadable, so the rectangle the
  // window really has is read back and tested. If any of the three readings fails there is nothing
  // to judge by, and the window stays where it is.
  const auto position = window.outer_position();
  const auto size = window.outer_size();
  const auto displays = window.displays();
  if (!position || !size || !displays || displays->empty()) {
    return;
  }
  const shellkit::Rect live{position->x, position->y, size->width, size->height};
  if (size->width == 0 || size->height == 0 || !touches_any(live, *displays)) {
    place_default_on_main_display(window);
  }
}

// The display a new window opens on: the one under its logical position,
// else the primary.
std::optional<shellkit::Display> opening_display(const shellkit::AppHandle& app,
                                                 std::optional<std::pair<double, double>> position) {
  const auto primary = app->primary_display();
  if (position) {
    if (const auto displays = app->displays(); displays) {
      for (const auto& d : *displays) {
        // Display rectangles are physical and the position is logical, so each display is divided
        // by its own scale: one starting at x 2880 and 2880 wide at scale 2 covers logical x from
        // 1440 up to 2880.
        const double scale = d.scale_factor > 0 ? d.scale_factor : 1.0;
        const double x = d.rect.x / scale;
        const double y = d.rect.y / scale;
        // The right and bottom edges are excluded, so a point on the border of two adjoining
        // displays belongs to just one of them.
        if (position->first >= x && position->first < x + d.rect.width / scale && position->second >= y &&
            position->second < y + d.rect.height / scale) {
          return d;
        }
      }
    }
  }
  // The outer test is for a failed query, the inner one for a system that names no primary
  // display.
  if (primary && *primary) {
    return **primary;
  }
  return std::nullopt;
}

}  // namespace

shellkit::FittedSize window_size_on(const shellkit::Display& display) {
  return shellkit::fit_to_display(window_size, window_min_size, display);
}

const std::string& user_agent() {
  // A function-local static, so the returned reference stays valid for the callers.
  static const std::string text =
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 "
      "Safari/605.1.15 Kestrune-Desktop/1.0";
  return text;
}

std::vector<std::string> document_start_scripts(const shellkit::url::Url& start_url) {
  std::string identity(document_identity_js);
  // dump() adds the quotes and escapes, so the placeholder is replaced by a complete string
  // literal and a quote or backslash in the address cannot end it early.
  const std::string literal = json(start_url.href()).dump();
  // The identity script must contain the placeholder: without it find gives npos and replace
  // throws std::out_of_range. Only the first occurrence is filled in.
  identity.replace(identity.find("@START_URL@"), std::string_view("@START_URL@").size(), literal);
  return {std::string(notification_bridge_flag_js), std::move(identity), std::string(stray_file_guard_js)};
}

shellkit::Result<shellkit::Window> open_desktop_window(const shellkit::AppHandle& app, const std::string& label,
                                                       shellkit::url::Url url,
                                                       std::optional<std::pair<double, double>> position,
                                                       WindowVisibility visibility) {
  auto record = std::make_shared<shellkit::Guarded<PendingLoad>>();
  (void)record->with([&](PendingLoad& load) { load.begin(url.href()); });
  // Empty until create_window has returned. A navigation reported before then finds no window and
  // arms no timeout; the arming after creation makes up for it.
  auto slot = std::make_shared<shellkit::Guarded<std::optional<shellkit::Window>>>();
  auto crashes = std::make_shared<shellkit::Guarded<offline::CrashRecord>>();

  shellkit::WindowSpec blueprint;
  blueprint.label = label;
  blueprint.url = url.href();
  blueprint.title = window_title;
  blueprint.inner_size = window_size;
  blueprint.min_inner_size = window_min_size;
  // The window fits the display it opens on, its minimum too.
  if (const auto display = opening_display(app, position)) {
    const auto fitted = window_size_on(*display);
    blueprint.inner_size = fitted.size;
    blueprint.min_inner_size = fitted.minimum;
    // blueprint.position is still unset here. A position the caller asked for is applied further
    // down and replaces this centring.
    if (fitted.size != window_size && !blueprint.position && app->places_windows()) {
      // A window that barely fits is not left to the window manager's
      // placement, which may push its bottom off the screen: it opens
      // centred in the work area.
      const double scale = display->scale_factor > 0 ? display->scale_factor : 1.0;
      const shellkit::Rect area = shellkit::usable_area(*display);
      const double outer_width = fitted.size.width + shellkit::assumed_frame.width;
      const double outer_height = fitted.size.height + shellkit::assumed_frame.height;
      // Half of the spare room goes before the window: in an area starting at 100 and 1000 wide, a
      // 900 wide frame at scale 1 opens at 150. If the frame is larger than the area, max keeps
      // the offset at 0, so the window starts at the area's edge and its title bar stays in reach.
      blueprint.position = shellkit::LogicalPosition{
          std::floor(area.x / scale + std::max(0.0, (area.width / scale - outer_width) / 2)),
          std::floor(area.y / scale + std::max(0.0, (area.height / scale - outer_height) / 2))};
    }
  }
  blueprint.user_agent = user_agent();
  blueprint.document_start_scripts = document_start_scripts(url);
  // Where the compositor places windows (Wayland), a position is not ours to give.
  if (position && app->places_windows()) {
    blueprint.position = shellkit::LogicalPosition{position->first, position->second};
  }
  blueprint.hide_title = true;
  blueprint.visible = visibility == WindowVisibility::shown;

  shellkit::WindowHooks hooks;
  hooks.on_navigation = [record, slot](const shellkit::url::Url& target) {
    const bool allowed = offline::navigation_is_allowed(target);
    // Allowed addresses that are not app documents pass without touching the record, so no
    // readiness watch is started for them.
    if (allowed && offline::is_app_document(target)) {
      // The two locks are never held together.
      const auto generation = record->with([&](PendingLoad& load) { return load.begin(target.href()); });
      // The timeout gets the generation that begin returned for this load. Reading it from the
      // record later could pick up that of a newer navigation.
      if (generation) {
        (void)slot->with([&](std::optional<shellkit::Window>& window) {
          if (window) {
            offline::arm_timeout(*window, record, *generation);
          }
        });
      }
    }
    return allowed;
  };
  hooks.on_page_load = [record, crashes](const shellkit::Window& window, std::string_view address,
                                         shellkit::PageLoadPhase phase) {
    if (phase == shellkit::PageLoadPhase::started) {
      // The new document starts over: its window has no reading state until
      // it reports one under a fresh epoch. Before the pending-load lock, so
      // the two locks are never held together.
      if (const auto owner = window.app()) {
        notifications::clear_window(*owner, window.label());
      }
      offline::document_started(crashes, address);
    }
    (void)record->with([&](PendingLoad& load) {
      switch (phase) {
        case shellkit::PageLoadPhase::started: load.report_started(); break;
        case shellkit::PageLoadPhase::finished: load.report_finished(); break;
        case shellkit::PageLoadPhase::abandoned:
          // Refused or given up: the page that was there stays, and no
          // offline page comes for an address that was never going to load.
          load.abandon();
          break;
        // Nothing to do for a request: on_navigation has already begun the load when the target is
        // an app document.
        case shellkit::PageLoadPhase::requested:
        case shellkit::PageLoadPhase::failed:
          // A failed load keeps its watch: the offline page and its retry
          // follow when nothing arrives.
          break;
      }
    });
  };
  hooks.on_web_process_terminated = [record, crashes](const shellkit::Window& window) {
    offline::recover_from_crash(window, record, crashes);
  };

  auto window = app->create_window(blueprint, std::move(hooks));
  // The only failure the caller sees. From here on, results are dropped and the window is returned
  // whatever happens.
  if (!window) {
    return std::unexpected(window.error());
  }
  (void)slot->with([&](std::optional<shellkit::Window>& held) { held = *window; });
  offline::listen_for_ready(*window, record);
  // The generation is read afresh because the start page's own navigation may have passed through
  // on_navigation during creation and begun a newer load than the one at the top.
  if (const auto generation = record->with([](const PendingLoad& load) { return load.generation; })) {
    offline::arm_timeout(*window, record, *generation);
  }

  // Only the main window is placed from saved state, which may override the position in the
  // blueprint. Others stay where the blueprint put them.
  if (label == main_label) {
    if (const auto display = opening_display(app, position)) {
      note_default_fitted(app, *window, *display);
    }
    place_main_window(app, *window);
  }
  inset_buttons(app, *window);
  return window;
}

std::optional<shellkit::Window> focused_desktop_window(const shellkit::AppHandle& app) {
  for (const auto& window : app->windows()) {
    // A window whose focus cannot be read counts as not focused, and the search goes on.
    if (window.is_focused().value_or(false)) {
      return window;
    }
  }
  return app->get_window(main_label);
}

// The order matters: the size comes first so that centring works with the final one, and the move
// to the primary display comes before centring. Without a known primary display the move is
// skipped and the unfitted default size is used.
void place_default_on_main_display(const shellkit::Window& window) {
  const auto primary = window.primary_display();
  (void)window.set_size(primary && *primary ? window_size_on(**primary).size : window_size);
  if (primary && *primary) {
    (void)window.set_position(shellkit::Position{(*primary)->rect.x, (*primary)->rect.y});
  }
  (void)window.center();
}

std::filesystem::path window_state_file(const shellkit::App& app) {
  const auto folder = app.config_dir();
  // An empty folder gives an empty path, not a bare file name that would be looked up in the
  // working directory.
  return folder.empty() ? folder : folder / shellkit::services::WindowState::file_name;
}

bool saved_window_is_off_screen(const std::filesystem::path& state_file,
                                const shellkit::Result<std::vector<shellkit::Display>>& displays) {
  std::ifstream in(state_file, std::ios::binary);
  if (!in) {
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so ends in the next test.
  const json state = json::parse(text.str(), nullptr, false);
  if (!state.is_object()) {
    return false;
  }
  const auto entry = state.find(main_label);
  if (entry == state.end() || !entry->is_object()) {
    return false;
  }
  // Coordinates are whole numbers that fit 64 bits, reduced to their low 32.
  const auto signed_member = [&](const char* key) -> std::optional<std::int32_t> {
    const auto it = entry->find(key);
    if (it == entry->end() || !it->is_number_integer()) {
      return std::nullopt;
    }
    // Non-negative numbers are parsed as unsigned, so one above the signed 64-bit maximum has to
    // be caught before it is read as signed.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
      return std::nullopt;
    }
    // Keeping the low 32 bits turns 4294967196 into -100, a valid place on a display left of the
    // origin.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(it->get<std::int64_t>()));
  };
  const auto unsigned_member = [&](const char* key) -> std::optional<std::uint32_t> {
    const auto it = entry->find(key);
    // A negative or fractional size fails this test and counts as missing, which makes the whole
    // rectangle incomplete.
    if (it == entry->end() || !it->is_number_unsigned()) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  };
  const auto x = signed_member("x");
  const auto y = signed_member("y");
  const auto width = unsigned_member("width");
  const auto height = unsigned_member("height");
  if (!x || !y || !width || !height) {
    return false;
  }
  // Without displays to compare with, the answer is no, and the caller goes on to restore.
  if (!displays || displays->empty()) {
    return false;
  }
  return !touches_any(shellkit::Rect{*x, *y, *width, *height}, *displays);
}

}  // namespace kestrune
