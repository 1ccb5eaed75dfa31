#pragma once
// The test's side of the headless backend: it acts as the page of a window
// (calls, events, raw bridge messages), as the user and the engine
// (navigation, loads, focus, input, menus, downloads, permission answers),
// sets up the desktop (displays, network, dictionaries, failures), and reads
// what the application did to the model (windows, menus, what reached each
// page). The application never sees it: it is given the backend.
//
// The test's thread, which counts as the UI thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shellkit/app/backend.h"
#include "shellkit/headless/headless_notifications.h"
#include "shellkit/headless/headless_tray.h"
#include "shellkit/headless/headless_window.h"

namespace shellkit::headless {

class HeadlessBackend;

class HeadlessDriver {
 public:
  explicit HeadlessDriver(HeadlessBackend& backend) : m_backend(backend) {}
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

  // The backend the application runs on, for what a test does as the
  // application itself.
  HeadlessBackend& backend();

  // --- The loop, as the test's clock (HeadlessBackend) ---
  void drain();
  void advance(std::chrono::nanoseconds by);
  std::optional<int> exit_status() const;
  // Timers posted and neither run nor cancelled: what would wake an idle loop.
  std::size_t armed_timers() const;

  // --- Acting as the page of a window ---
  // Sends an invoke envelope from the window's committed document; returns its call id.
  std::uint64_t invoke(std::string_view label, std::string_view command, const nlohmann::json& args);
  // The same from a given document: one that was replaced, or one whose load
  // has not committed, still running in the engine.
  std::uint64_t invoke_from(std::string_view label, const PageDocument& sender, std::string_view command,
                            const nlohmann::json& args);
  // The reply envelope of a call, once delivered.
  std::optional<nlohmann::json> reply(std::string_view label, std::uint64_t call_id) const;
  // Drains, then returns the reply ({"ok":..,"value"/"error":..}); nullopt
  // when none came.
  std::optional<nlohmann::json> call(std::string_view label, std::string_view command, const nlohmann::json& args);
  void page_emit(std::string_view label, std::string_view event, std::string payload_text);
  void page_emit_to(std::string_view label, std::string_view target, std::string_view event, std::string payload_text);
  void page_listen(std::string_view label, std::string_view event);
  void page_message(std::string_view label, std::string_view raw_envelope);
  // Event envelopes delivered to the page, optionally only of one name.
  std::vector<nlohmann::json> page_events(std::string_view label, std::string_view event = {}) const;
  void clear_page_events(std::string_view label);

  // --- Acting as the user and the engine ---
  // A top-frame navigation the engine is about to make: the application's
  // navigation rule and the window's hook decide before any request leaves.
  // On allow the load begins (phase requested): the window's URL becomes the
  // target, the request leaves, the old document keeps running. Returns the
  // verdict.
  NavigationVerdict user_navigate(std::string_view label, std::string_view url);
  // The server answered the load under way with a redirect to url: decided
  // like a navigation; a refused redirect abandons the load.
  NavigationVerdict redirect(std::string_view label, std::string_view url);
  // started: the load's document replaces the old one (a fresh document id,
  // announced by its bridge); finished; abandoned (given up: refused,
  // stopped, a download) and failed (nothing arrived): the load ends without
  // a document and the old one stays; requested: a load of the window's URL
  // begins (a reload).
  void report_load(std::string_view label, PageLoadPhase phase);
  // The engine process of the window's pages ends (a crash, the memory
  // limit): its document is gone (the window's page sends nothing until a
  // new one starts), a load under way ends with it, and the framework hears
  // of it. The window stays on its address.
  void crash_page(std::string_view label);
  void user_focus(std::string_view label);
  // The user types a character in the window's page.
  void user_key_press(std::string_view label);
  void user_minimize(std::string_view label);
  // The user drags or resizes the window.
  void user_move(std::string_view label, Position to);
  void user_resize(std::string_view label, Size to);
  // The close button: asks the framework, destroys unless kept open.
  void user_close(std::string_view label);
  // The user clicks or presses a key in the window's page.
  void user_input(std::string_view label);
  // The user chooses the item with that id in a menu bar or pop-up; a check
  // item's mark flips first, as on the desktop.
  void choose_menu_item(std::string_view id);
  void reopen();
  // The machine wakes, or the network comes back.
  void resume();
  void request_new_window(std::string_view label, std::string_view url);
  void set_displays(std::vector<Display> displays, std::optional<std::size_t> primary = 0);
  void set_cursor_position(Position at);
  void set_theme(Theme theme);
  // What the network monitor says (unknown until set).
  void set_network_state(NetworkState state);
  // A download started by the window's committed document: the framework
  // admits it and claims a file, the engine writes the bytes to the partial
  // file and the download ends as told. The saved file's path, or the
  // refusal or failure code.
  Result<std::filesystem::path> download(std::string_view label, std::string_view suggested_name,
                                         std::string_view bytes, DownloadEnd end = DownloadEnd::finished);
  // Who asked for a download, as the engine tells it: the Referer (the
  // document in the window, top frame or a frame, that asked; empty for
  // none), the address downloaded, and whether a user gesture started it.
  struct DownloadAsker {
    std::string referer;
    std::string source_url;
    bool user_gesture = true;
  };
  // The same, asked for by that document of the window's page.
  Result<std::filesystem::path> download_from(std::string_view label, const DownloadAsker& asker,
                                              std::string_view suggested_name, std::string_view bytes,
                                              DownloadEnd end = DownloadEnd::finished);
  // No folder: download_folder() fails.
  void set_download_folder(std::optional<std::filesystem::path> folder);
  // The window's committed document asks for a permission: the verdict; on
  // ask the question is shown (HeadlessWindow::prompts).
  PermissionVerdict request_permission(std::string_view label, PermissionKind kind);
  // The user answers the window's oldest question.
  void answer_prompt(std::string_view label, bool allow);
  // A window system that places windows itself (Wayland): positions given
  // at creation and later moves are ignored, and new windows appear where
  // the compositor puts them (the primary display's corner).
  void set_places_windows(bool places);
  // The spelling dictionaries installed ("en_US", ...).
  void set_installed_dictionaries(std::vector<std::string> dictionaries);
  // The user picks a dictionary in a text field's context menu (checked:
  // it is in use, and picking removes it). False when the menu does not
  // offer it (not installed).
  bool choose_dictionary(const std::string& dictionary);

  // --- Inspection and failure injection ---
  const HeadlessWindow* window(std::string_view label) const;
  HeadlessWindow* window(std::string_view label);
  std::vector<std::string> labels() const;
  const std::optional<Menu>& menu() const;
  const std::optional<FindBarTexts>& find_bar_texts() const;
  // The dictionaries spell checking uses; empty when it is off.
  const std::vector<std::string>& spell_checking() const;
  const std::vector<std::string>& opened_externally() const;
  std::optional<std::int64_t> badge_count() const;
  // How many times a menu bar (the application's or a window's) was set.
  std::size_t menu_builds() const;
  // How often the application's bar was given (set_menu).
  std::size_t app_menu_builds() const;
  const AssetResolver& assets() const;
  const UiTexts& ui_texts() const;

  // Calls the backend refuses, as a window system or an engine may.
  HeadlessFailures& failures();

  // The desktop's notification server (headless_notifications.h): none on
  // the bus until the test sets its behaviour.
  HeadlessNotifications& notifications();
  // The desktop's tray (headless_tray.h): there unless the test takes it away.
  HeadlessTray& tray();
  // The test plays the desktop: hands a request to what the application
  // serves on its bus, as a job on the UI queue (run by drain()); false when
  // the application serves nothing.
  bool bus_request(ApplicationRequest request);

 private:
  // The engine's model of a load: the decision before a request leaves, a
  // document committing, a load ending without one.
  NavigationVerdict decide(WindowId id, std::string_view url);
  void commit(HeadlessWindow& w);
  void abandon(HeadlessWindow& w, PageLoadPhase phase = PageLoadPhase::abandoned);

  HeadlessBackend& m_backend;
  std::uint64_t m_next_call = 1;
};

}  // namespace shellkit::headless
