#pragma once
// The seam between the portable framework and a platform. A backend owns the
// event loop, the native windows with their web views, the menu bar and the
// timers; the framework (App) owns every decision.
//
// Threading contract: every method except post(), post_after() and now() is called on
// the UI thread only, and every BackendEvents callback is made on the UI thread.
// Methods on a window that no longer exists fail softly with an error value.
// The window operations are on the window a backend makes (backend_window.h).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shellkit/app/assets.h"
#include "shellkit/app/backend_window.h"
#include "shellkit/app/geometry.h"
#include "shellkit/app/ui_texts.h"
#include "shellkit/desktop/application_bus.h"
#include "shellkit/desktop/notification_server.h"
#include "shellkit/desktop/tray_host.h"
#include "shellkit/downloads/downloads.h"
#include "shellkit/menu/menu_model.h"
#include "shellkit/navigation/navigation_rule.h"
#include "shellkit/navigation/page_load.h"
#include "shellkit/permissions/permissions.h"
#include "shellkit/support/executor.h"
#include "shellkit/support/result.h"
#include "shellkit/support/window_id.h"

namespace shellkit {

enum class CloseDecision { close, keep_open };

// Everything a window is built with. The URL is the framework's serialization
// of an already checked URL; backends hand it to the engine unchanged.
struct WindowSpec {
  std::string label;
  std::string url;
  std::string title;
  LogicalSize inner_size;
  LogicalSize min_inner_size;
  std::string user_agent;
  // Run at the start of every top-frame document, in this order, before the
  // document's own scripts. Sub-frames never get them.
  std::vector<std::string> document_start_scripts;
  std::optional<LogicalPosition> position;
  bool hide_title = true;
  // The engine's developer tools (the web inspector) may be opened.
  bool developer_tools = false;
  // The name of the page API's global (Settings::page_api_name), which the
  // backend's page script defines.
  std::string page_api_name;
  // Shown at once; a window made hidden loads its page all the same and
  // shows on its first show().
  bool visible = true;
};

// The desktop's colour scheme.
enum class Theme { light, dark };

// What the desktop's network monitor says of this machine's network: down
// (no route beyond the machine, or one that does not reach the internet),
// up, or unknown where the backend has no monitor to ask.
enum class NetworkState { unknown, down, up };

// A page asks for a device or service (permissions.h). page_url: the
// window's committed top-frame document.
struct PermissionRequest {
  PermissionKind kind = PermissionKind::camera;
  std::string page_url;
};

// allow and deny are final; ask: the backend shows the user the question
// for origin in the window and reports the answer (on_permission_answer).
struct PermissionDecision {
  PermissionVerdict verdict = PermissionVerdict::deny;
  std::string origin;
};

// Callbacks from the backend into the framework, always on the UI thread.
class BackendEvents {
 public:
  virtual ~BackendEvents() = default;
  // Every navigation of a window's top frame (link, script, reload, each
  // redirect), before its request leaves. The URL is the engine's text of
  // the target. Sub-frames are not asked: they are the page's business.
  virtual NavigationVerdict on_navigation(WindowId window, std::string_view url) = 0;
  virtual void on_page_load(WindowId window, PageLoadPhase phase, std::string_view url) = 0;
  // The engine process that ran the window's pages ended (it crashed or
  // went over its memory limit): the window's document is gone with
  // everything it had registered, and a load under way ended with it. The
  // window itself stays; its next load starts a new process.
  virtual void on_web_process_terminated(WindowId window) = 0;
  // The bridge of a new top-frame document announced itself, before any
  // message of that document.
  virtual void on_document_ready(WindowId window, const PageDocument& document) = 0;
  // One message from the top frame's bridge: the JSON envelope text and the
  // document that sent it.
  virtual void on_page_message(WindowId window, const PageDocument& sender, std::string_view message) = 0;
  virtual CloseDecision on_close_requested(WindowId window) = 0;
  virtual void on_destroyed(WindowId window) = 0;
  virtual void on_focus_changed(WindowId window, bool focused) = 0;
  // The user pressed a mouse button or a key in the window's web view (the
  // desktop's own input, never a page's script).
  virtual void on_user_input(WindowId window) = 0;
  virtual void on_moved(WindowId window, Position outer_position) = 0;
  virtual void on_resized(WindowId window, Size inner_size) = 0;
  virtual void on_menu_item(std::string_view id) = 0;
  // The user activated the running application again (a second launch).
  virtual void on_reopen() = 0;
  // The machine woke from sleep, or the network came back after being down:
  // pages may be stuck on a web process that slept through it.
  virtual void on_resumed() = 0;
  // A new window was asked for from inside the window (window.open, a
  // target="_blank" link that nothing handled), by a frame the engine does
  // not name. The backend never creates that window itself.
  virtual void on_new_window_request(WindowId window, std::string_view url) = 0;
  // A download begins in the window: the file to write it to (its partial
  // path), or the refusal; a refused download is cancelled before anything
  // is written.
  virtual std::expected<std::shared_ptr<DownloadFile>, std::string> on_download_requested(
      WindowId window, const DownloadRequest& request) = 0;
  // The download of that file ended (the window may be gone by then).
  virtual DownloadReport on_download_ended(WindowId window, DownloadFile& file, DownloadEnd end) = 0;
  virtual PermissionDecision on_permission_request(WindowId window, const PermissionRequest& request) = 0;
  // The user answered a question the backend asked for origin.
  virtual void on_permission_answer(WindowId window, PermissionKind kind, const std::string& origin, bool allowed) = 0;
};

// The texts of a window's find bar, in the application's language.
// matches holds "{count}", replaced by the number of matches.
struct FindBarTexts {
  std::string placeholder = "Find in page";
  std::string matches = "Matches: {count}";
  std::string no_matches = "No matches";
  // The accessible names (and tooltips) of the bar's buttons.
  std::string previous = "Previous match";
  std::string next = "Next match";
  std::string close = "Close the find bar";
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual void attach(BackendEvents* events) = 0;
  // Serves the local origin, <scheme>://localhost/ (access.h, local_host): the
  // settings' local_scheme, which a backend reads from the settings it is made with.
  virtual void set_asset_resolver(AssetResolver resolver) = 0;
  // The rule for every window's top frame, applied before each of its
  // requests leaves. Called once, before any window exists.
  virtual void set_navigation_rule(const NavigationRule& rule) = 0;
  // Runs the event loop on the calling thread; on_ready is called once from
  // inside the loop, on_exit once on the UI thread when the loop has ended
  // (before run returns). Returns the exit status given to quit(), 0 when the
  // loop ended otherwise (the menu's Quit, the session ending).
  virtual int run(std::function<void()> on_ready, std::function<void()> on_exit) = 0;
  virtual void quit(int status) = 0;
  // Any thread. Jobs run on the UI thread in the order posted; a job posted
  // after the loop ended is dropped.
  virtual void post(std::function<void()> job) = 0;
  // Any thread. As post, but the job waits until the loop has nothing else
  // ready to run (input, messages from pages, bus calls, posted jobs, due
  // timers): work that a burst of those leaves behind is done once, after
  // the burst, and never holds the burst up.
  virtual void post_when_idle(std::function<void()> job) = 0;
  // Any thread. The job runs on the UI thread no earlier than delay from now.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> job) = 0;
  // UI thread. As post_after, and the returned id takes the job back with
  // cancel_timer before it runs, so a watch that is no longer needed leaves
  // no timer armed (an idle loop then has nothing to wake for). Ids are
  // never 0.
  virtual std::uint64_t post_after_cancellable(std::chrono::milliseconds delay, std::function<void()> job) = 0;
  // UI thread. Takes back a job of post_after_cancellable that has not run;
  // an id that ran, was cancelled or is 0 is ignored.
  virtual void cancel_timer(std::uint64_t id) = 0;
  // Any thread. The application's monotonic clock, the one post_after counts
  // on: time since an unspecified start, never going back.
  virtual std::chrono::nanoseconds now() const = 0;
  // The workers of one of the application's pools (App::async_runtime,
  // blocking_pool): `threads` threads of their own, unless the backend runs
  // the jobs itself.
  virtual std::unique_ptr<Executor> make_workers(std::size_t threads) { return std::make_unique<Executor>(threads); }

  // Windows.
  // Makes the window under the framework's id (which the window's events
  // carry): the backend keeps it while it exists, and the framework holds
  // it weakly (backend_window.h).
  virtual Result<std::weak_ptr<BackendWindow>> create_window(WindowId window, const WindowSpec& blueprint) = 0;

  // Displays.
  virtual Result<std::vector<Display>> displays() = 0;
  virtual Result<std::optional<Display>> primary_display() = 0;
  // The pointer's position on the desktop, physical pixels.
  virtual Result<Position> cursor_position() = 0;
  // The desktop's colour-scheme setting (light when it states no preference).
  virtual Result<Theme> theme() = 0;
  // The network as the desktop's monitor sees it now.
  virtual NetworkState network_state() { return NetworkState::unknown; }

  // Whether the window system lets the application place its windows. X11
  // does; Wayland leaves positions to the compositor, where placing a
  // window does nothing and positions read back mean nothing.
  virtual bool places_windows() const = 0;

  // Application.
  // The menu bar of every window that has none of its own.
  virtual Status set_menu(const Menu& menu) = 0;
  // Decodes a PNG, JPEG or ICO picture (image.h's limits hold: a picture
  // over them is an error, and its pixels are never made).
  virtual Result<RgbaImage> decode_image(const std::vector<std::uint8_t>& bytes) = 0;
  virtual Status set_find_bar_texts(const FindBarTexts& texts) = 0;
  // Turns spell checking of text fields on with the first dictionaries of
  // languages ("pl_PL") that are installed; returns those in use, empty
  // when none is (spell checking is then off).
  virtual Result<std::vector<std::string>> set_spell_checking(const std::vector<std::string>& languages) = 0;
  // The spelling dictionaries installed on this computer ("en_US", ...),
  // sorted: those set_spell_checking can turn on.
  virtual std::vector<std::string> installed_dictionaries() = 0;
  // Called on the UI thread each time the user adds (true) or removes a
  // dictionary in a text field's context menu, whose spelling part lists the
  // installed ones with those in use checked. The callback decides what is
  // used (set_spell_checking); the menu changes nothing itself.
  virtual void when_spelling_chosen(std::function<void(const std::string&, bool)> callback) = 0;
  // Runs callback once, on the UI thread, when the user first types a
  // character in any window's page, before the page gets that key (at once
  // when that has already happened); shortcuts and keys such as Return do
  // not count. What only typing needs, such as the spelling
  // dictionaries, is loaded there rather than at start.
  virtual void when_typing_starts(std::function<void()> callback) = 0;
  // Hides every window of the application (the menu's Hide), remembering
  // which were shown.
  virtual Status hide_application() = 0;
  // Shows again the windows the last hide_application hid that still exist
  // and are still hidden (the application activated again).
  virtual Status show_application() = 0;
  // Opens a URL in the desktop's default handler.
  virtual Status open_external(const std::string& url) = 0;
  virtual Status set_badge_count(std::optional<std::int64_t> count) = 0;
  // The desktop's folder for downloads.
  virtual Result<std::filesystem::path> download_folder() = 0;
  // The texts of the backend's own window furniture (download bar, permission prompt).
  virtual void set_ui_texts(const UiTexts& texts) = 0;
  // The desktop's notification server; null when the desktop offers none.
  virtual std::shared_ptr<NotificationServer> notification_server() = 0;
  // The application's name on the desktop's message bus; null when there is no bus.
  virtual std::shared_ptr<ApplicationBus> application_bus() { return nullptr; }
  // The desktop's tray; null when the backend cannot reach one.
  virtual std::shared_ptr<TrayHost> tray_host() { return nullptr; }
  // The tray the program's own icon (app_tray_icon_id) is put in: the same
  // tray, reached so that hosts tell it from the pages' icons (the GTK
  // backend serves it on a connection of its own).
  virtual std::shared_ptr<TrayHost> app_tray_host() { return tray_host(); }
};

}  // namespace shellkit
