// The driver's set-up of the desktop, its inspection of the model and the
// loop it runs as the test's clock.

#include "shellkit/headless/headless_driver.h"

#include <algorithm>

#include "shellkit/headless/headless_backend.h"

namespace shellkit::headless {

// Gives the test direct access to the backend's private state, as its friend. The setters only
// change what the backend's next answer will be and send no event to the application. Inspection
// mostly returns references into the backend, which are good only while it lives. Acting as the
// desktop or the user differs in timing: a bus request waits in the UI queue until it is drained,
// while a dictionary choice calls the application at once.
void HeadlessDriver::drain() { m_backend.drain(); }
void HeadlessDriver::advance(std::chrono::nanoseconds by) { m_backend.advance(by); }
std::optional<int> HeadlessDriver::exit_status() const { return m_backend.exit_status(); }
std::size_t HeadlessDriver::armed_timers() const { return m_backend.armed_timers(); }

void HeadlessDriver::set_cursor_position(Position at) { m_backend.m_cursor = at; }

void HeadlessDriver::set_theme(Theme theme) { m_backend.m_theme = theme; }

void HeadlessDriver::set_network_state(NetworkState state) { m_backend.m_network = state; }

void HeadlessDriver::set_download_folder(std::optional<std::filesystem::path> folder) {
  m_backend.m_download_folder = std::move(folder);
}

// Read when a window is created, so windows already open keep their position.
void HeadlessDriver::set_places_windows(bool places) { m_backend.m_places_windows = places; }

HeadlessBackend& HeadlessDriver::backend() { return m_backend; }

const std::optional<Menu>& HeadlessDriver::menu() const { return m_backend.m_menu; }

const std::optional<FindBarTexts>& HeadlessDriver::find_bar_texts() const { return m_backend.m_find_texts; }

const std::vector<std::string>& HeadlessDriver::spell_checking() const { return m_backend.m_spell_checking; }

const std::vector<std::string>& HeadlessDriver::opened_externally() const { return m_backend.m_opened; }

std::optional<std::int64_t> HeadlessDriver::badge_count() const { return m_backend.m_badge; }

std::size_t HeadlessDriver::menu_builds() const { return m_backend.m_menu_builds; }

std::size_t HeadlessDriver::app_menu_builds() const { return m_backend.m_app_menu_builds; }

const AssetResolver& HeadlessDriver::assets() const { return m_backend.m_assets; }

const UiTexts& HeadlessDriver::ui_texts() const { return m_backend.m_ui_texts; }

HeadlessFailures& HeadlessDriver::failures() { return m_backend.m_failures; }

// Languages already being checked stay in use even if their dictionary is gone from the new list,
// until set_spell_checking() runs again.
void HeadlessDriver::set_installed_dictionaries(std::vector<std::string> dictionaries) {
  m_backend.m_dictionaries = std::move(dictionaries);
}

HeadlessNotifications& HeadlessDriver::notifications() { return *m_backend.m_notifications; }

HeadlessTray& HeadlessDriver::tray() { return *m_backend.m_tray; }

bool HeadlessDriver::bus_request(ApplicationRequest request) {
  // False tells the test that no handler is registered, and nothing is queued.
  if (!m_backend.m_application_bus->served) {
    return false;
  }
  // The job holds the bus itself, not the backend, and looks at the handler again because it may
  // have been replaced or emptied before the queue gets here.
  m_backend.post([bus = m_backend.m_application_bus, request = std::move(request)] {
    if (bus->served) {
      bus->served(request);
    }
  });
  return true;
}

bool HeadlessDriver::choose_dictionary(const std::string& dictionary) {
  if (std::find(m_backend.m_dictionaries.begin(), m_backend.m_dictionaries.end(), dictionary) ==
      m_backend.m_dictionaries.end()) {
    return false;
  }
  // A choice is a toggle: with en_US in use, choosing it reports false, and choosing pl_PL reports
  // true. The list is not changed here; that takes a call to set_spell_checking().
  const bool in_use = std::find(m_backend.m_spell_checking.begin(), m_backend.m_spell_checking.end(), dictionary) !=
                      m_backend.m_spell_checking.end();
  if (m_backend.m_spelling_chosen) {
    m_backend.m_spelling_chosen(dictionary, !in_use);
  }
  // True means the dictionary is installed, even when no callback was there to hear of the choice.
  return true;
}

// Searches in id order, so the first of several windows with the same label wins. The pointer
// lasts until that window is destroyed.
const HeadlessWindow* HeadlessDriver::window(std::string_view label) const {
  for (const auto& [id, window] : m_backend.m_windows) {
    if (window->model().blueprint.label == label) {
      return &window->model();
    }
  }
  return nullptr;
}

HeadlessWindow* HeadlessDriver::window(std::string_view label) {
  // Casting const away is sound here: this overload runs on a non-const driver and the models
  // themselves are not const.
  return const_cast<HeadlessWindow*>(std::as_const(*this).window(label));
}

std::vector<std::string> HeadlessDriver::labels() const {
  std::vector<std::string> all;
  for (const auto& [id, window] : m_backend.m_windows) {
    all.push_back(window->model().blueprint.label);
  }
  return all;
}

}  // namespace shellkit::headless
