#pragma once
// An in-memory backend for tests: deterministic, with virtual time and a UI
// queue that the test drains. The test plays both the page (invoke, emit,
// listen, read what reached the page) and the user (navigate, report load
// phases, focus, minimize, close, choose menu items, change the displays).
//
// Threading: post() and post_after() may be called from any thread; the test
// drives everything else from its own thread, which counts as the UI thread.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shellkit/app/backend.h"
#include "shellkit/headless/headless_notifications.h"
#include "shellkit/headless/headless_tray.h"
#include "shellkit/support/once_signal.h"

namespace shellkit::headless {

struct HeadlessWindow {
  WindowId id = 0;
  WindowSpec blueprint;
  // The web view's URL: as in the engine, it moves to a load's target (and
  // each redirect's) when the load begins, while the old document still runs.
  std::string url;
  // The top frame's committed document: it sends the page's messages.
  PageDocument document;
  // The target of a top-frame load under way, before its document exists.
  std::optional<std::string> loading;
  std::vector<std::string> history;   // every URL the web view was told to load
  std::vector<std::string> requests;  // every top-frame request that left, redirects included
  int reloads = 0;
  bool focused = false;
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  bool attention = false;  // the window asks for the user's attention
  bool responsive = true;  // its web process answers
  // The window requests the application made, in order: "unminimize",
  // "show", "focus" (or "focus token=<token>"), "navigate <url>".
  std::vector<std::string> requests_made;
  double zoom = 1.0;
  int find_bar_shown = 0;  // times the find bar was opened
  int print_dialogs = 0;   // times the print dialog was opened
  double scale_factor = 1.0;
  Position position;
  Size size;
  WindowTraits traits;
  // The web view's area inside the window; unset: the whole inner area.
  std::optional<Rect> web_view;
  int developer_tools_toggles = 0;
  std::optional<Menu> menu;     // the window's own menu bar; unset: the application's
  std::size_t menu_builds = 0;  // how often its own bar was given
  struct Popup {
    Menu menu;
    std::optional<Position> at;  // unset: at the pointer
  };
  std::vector<Popup> popups;                // context menus shown, oldest first
  std::vector<nlohmann::json> delivered;    // envelopes that reached the page
  std::vector<std::string> delivered_text;  // the same, as the page received them
  // Permission questions shown in the window and not answered yet, oldest
  // first; a new document takes them away unanswered.
  struct Prompt {
    PermissionKind kind;
    std::string origin;
  };
  std::vector<Prompt> prompts;
};

class HeadlessBackend final : public Backend {
 public:
  // How the application's pools run their jobs: queued on this loop, where
  // drain() and advance() run them in virtual time, or on threads of their
  // own (for a test of what real threads do).
  enum class Workers { on_loop, threads };
  explicit HeadlessBackend(Workers workers = Workers::on_loop);
  // A job may end the application, and with it this backend, from inside
  // drain() or advance(): they stop there.
  ~HeadlessBackend() override;

  // --- Backend ---
  void attach(BackendEvents* events) override { m_events = events; }
  void set_asset_resolver(AssetResolver resolver) override { m_assets = std::move(resolver); }
  void set_navigation_rule(const NavigationRule& rule) override { m_rule = rule; }
  // Calls on_ready and drains the queue, then returns: the test carries on
  // driving the application, and the loop "ends" when quit() is called, which
  // runs on_exit. Returns the status given to quit() so far, or 0.
  int run(std::function<void()> on_ready, std::function<void()> on_exit) override;
  void quit(int status) override;
  void post(std::function<void()> job) override;
  // Queued apart: drain runs one when the queue is empty.
  void post_when_idle(std::function<void()> job) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> job) override;
  std::uint64_t post_after_cancellable(std::chrono::milliseconds delay, std::function<void()> job) override;
  void cancel_timer(std::uint64_t id) override;
  // Timers posted and neither run nor cancelled: what would wake an idle loop.
  std::size_t armed_timers() const;
  // Virtual time: moves only with advance().
  std::chrono::nanoseconds now() const override;
  // On the loop: each job is posted (post) when spawned.
  std::unique_ptr<Executor> make_workers(std::size_t threads) override;
  Status create_window(WindowId window, const WindowSpec& blueprint) override;
  Status request_close(WindowId window) override;
  Result<std::string> url(WindowId window) override;
  Status navigate(WindowId window, const std::string& url) override;
  Status reload(WindowId window) override;
  Status set_zoom(WindowId window, double factor) override;
  Result<double> zoom(WindowId window) override;
  Result<bool> is_focused(WindowId window) override;
  // Recorded as "focus", or "focus token=<token>" under a token.
  Status set_focus(WindowId window, const std::optional<std::string>& activation_token) override;
  Status show(WindowId window) override;
  Status hide(WindowId window) override;
  Result<bool> is_visible(WindowId window) override;
  Status minimize(WindowId window) override;
  Status unminimize(WindowId window) override;
  Status request_attention(WindowId window, bool on) override;
  void check_responsive(WindowId window, std::chrono::milliseconds within, std::function<void(bool)> answer) override;
  Result<bool> is_minimized(WindowId window) override;
  Status maximize(WindowId window) override;
  Status toggle_maximize(WindowId window) override;
  Result<bool> is_maximized(WindowId window) override;
  Result<Position> outer_position(WindowId window) override;
  Result<Size> outer_size(WindowId window) override;
  Result<Position> inner_position(WindowId window) override;
  Result<Size> inner_size(WindowId window) override;
  Result<double> scale_factor(WindowId window) override;
  Status set_inner_size(WindowId window, Size physical) override;
  Status set_outer_position(WindowId window, Position physical) override;
  Status center(WindowId window) override;
  Result<std::string> title(WindowId window) override;
  Status start_dragging(WindowId window) override;
  Result<WindowTraits> traits(WindowId window) override;
  Result<Rect> web_view_bounds(WindowId window) override;
  Status toggle_developer_tools(WindowId window) override;
  Status deliver_to_page(WindowId window, const std::string& message) override;
  Status show_find_bar(WindowId window) override;
  Status print(WindowId window) override;
  bool places_windows() const override { return m_places_windows; }
  Result<std::vector<Display>> displays() override;
  Result<std::optional<Display>> primary_display() override;
  Result<Position> cursor_position() override { return m_cursor; }
  Result<Theme> theme() override { return m_theme; }
  NetworkState network_state() override { return m_network; }
  Status set_menu(const Menu& menu) override;
  Status set_window_menu(WindowId window, const std::optional<Menu>& menu) override;
  Status popup_menu(WindowId window, const Menu& menu, std::optional<Position> position) override;
  // No picture decoder here: raw pixels only (image.new); decoding is the real backend's.
  Result<RgbaImage> decode_image(const std::vector<std::uint8_t>& bytes) override;
  Status set_find_bar_texts(const FindBarTexts& texts) override;
  Result<std::vector<std::string>> set_spell_checking(const std::vector<std::string>& languages) override;
  void when_typing_starts(std::function<void()> callback) override { m_typing.then(std::move(callback)); }
  std::vector<std::string> installed_dictionaries() override;
  void when_spelling_chosen(std::function<void(const std::string&, bool)> callback) override {
    m_spelling_chosen = std::move(callback);
  }
  Status hide_application() override;
  Status show_application() override;
  Status open_external(const std::string& url) override;
  Status set_badge_count(std::optional<std::int64_t> count) override;
  Result<std::filesystem::path> download_folder() override;
  void set_ui_texts(const UiTexts& texts) override { m_ui_texts = texts; }
  // The desktop's notification server (headless_notifications.h): none on
  // the bus until the test sets its behaviour.
  std::shared_ptr<NotificationServer> notification_server() override { return m_notifications; }
  HeadlessNotifications& notifications() { return *m_notifications; }
  // The application's bus name, always there. The test plays the desktop:
  // bus_request hands a request to what the application serves, as a job on
  // the UI queue (run by drain()); false when the application serves nothing.
  std::shared_ptr<ApplicationBus> application_bus() override { return m_application_bus; }
  bool bus_request(ApplicationRequest request);
  // The desktop's tray (headless_tray.h): there unless the test takes it away.
  std::shared_ptr<TrayHost> tray_host() override { return m_tray; }
  HeadlessTray& tray() { return *m_tray; }

  // --- Time and the UI queue ---
  // Runs every queued job, including jobs those jobs post.
  void drain();
  // Moves virtual time forward, running timers in due order and draining.
  void advance(std::chrono::nanoseconds by);
  std::optional<int> exit_status() const { return m_exit_status; }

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
  void set_cursor_position(Position at) { m_cursor = at; }
  void set_theme(Theme theme) { m_theme = theme; }
  // What the network monitor says (unknown until set).
  void set_network_state(NetworkState state) { m_network = state; }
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
  void set_download_folder(std::optional<std::filesystem::path> folder) { m_download_folder = std::move(folder); }
  // The window's committed document asks for a permission: the verdict; on
  // ask the question is shown (HeadlessWindow::prompts).
  PermissionVerdict request_permission(std::string_view label, PermissionKind kind);
  // The user answers the window's oldest question.
  void answer_prompt(std::string_view label, bool allow);
  // A window system that places windows itself (Wayland): positions given
  // at creation and later moves are ignored, and new windows appear where
  // the compositor puts them (the primary display's corner).
  void set_places_windows(bool places) { m_places_windows = places; }
  // The spelling dictionaries installed ("en_US", ...).
  void set_installed_dictionaries(std::vector<std::string> dictionaries) { m_dictionaries = std::move(dictionaries); }
  // The user picks a dictionary in a text field's context menu (checked:
  // it is in use, and picking removes it). False when the menu does not
  // offer it (not installed).
  bool choose_dictionary(const std::string& dictionary);

  // --- Inspection and failure injection ---
  const HeadlessWindow* window(std::string_view label) const;
  HeadlessWindow* window(std::string_view label);
  std::vector<std::string> labels() const;
  const std::optional<Menu>& menu() const { return m_menu; }
  const std::optional<FindBarTexts>& find_bar_texts() const { return m_find_texts; }
  // The dictionaries spell checking uses; empty when it is off.
  const std::vector<std::string>& spell_checking() const { return m_spell_checking; }
  const std::vector<std::string>& opened_externally() const { return m_opened; }
  std::optional<std::int64_t> badge_count() const { return m_badge; }
  // How many times a menu bar (the application's or a window's) was set.
  std::size_t menu_builds() const { return m_menu_builds; }
  // How often the application's bar was given (set_menu).
  std::size_t app_menu_builds() const { return m_app_menu_builds; }
  const AssetResolver& assets() const { return m_assets; }
  const UiTexts& ui_texts() const { return m_ui_texts; }

  struct Failures {
    bool create_window = false;
    bool set_menu = false;
    bool set_zoom = false;
    bool is_focused = false;
    bool displays = false;
    bool hide = false;
    std::optional<std::string> fail_label;  // restrict window failures to one label
  };
  Failures& failures() { return m_failures; }

 private:
  HeadlessWindow* find(WindowId id);
  const HeadlessWindow* find(WindowId id) const;
  bool fails(bool flag, WindowId id) const;
  void destroy(WindowId id);

  BackendEvents* m_events = nullptr;
  AssetResolver m_assets;
  void commit(HeadlessWindow& w);
  void abandon(HeadlessWindow& w, PageLoadPhase phase = PageLoadPhase::abandoned);
  NavigationVerdict decide(WindowId id, std::string_view url);

  std::map<WindowId, HeadlessWindow> m_windows;
  std::optional<NavigationRule> m_rule;
  std::vector<WindowId> m_hidden_by_application;
  std::uint64_t m_next_document = 1;
  std::optional<Menu> m_menu;
  std::optional<FindBarTexts> m_find_texts;
  bool m_places_windows = true;
  std::vector<std::string> m_dictionaries{"en_US", "pl_PL", "sv_SE"};
  std::vector<std::string> m_spell_checking;
  std::function<void(const std::string&, bool)> m_spelling_chosen;
  OnceSignal m_typing;
  std::vector<std::string> m_opened;
  std::optional<std::int64_t> m_badge;
  std::size_t m_menu_builds = 0;
  std::size_t m_app_menu_builds = 0;
  std::optional<std::filesystem::path> m_download_folder;
  class Bus final : public ApplicationBus {
   public:
    void serve(Handler handler) override { served = std::move(handler); }
    Handler served;
  };
  std::shared_ptr<Bus> m_application_bus = std::make_shared<Bus>();
  std::shared_ptr<HeadlessTray> m_tray =
      std::make_shared<HeadlessTray>([this](std::function<void()> job) { post(std::move(job)); });
  std::shared_ptr<HeadlessNotifications> m_notifications =
      std::make_shared<HeadlessNotifications>([this](std::chrono::milliseconds delay, std::function<void()> job) {
        if (delay.count() == 0) {
          post(std::move(job));
        } else {
          post_after(delay, std::move(job));
        }
      });
  UiTexts m_ui_texts;
  std::vector<Display> m_displays;
  std::optional<std::size_t> m_primary;
  Position m_cursor;
  Theme m_theme = Theme::light;
  NetworkState m_network = NetworkState::unknown;
  Failures m_failures;
  std::optional<int> m_exit_status;
  std::function<void()> m_on_exit;
  std::uint64_t m_next_call = 1;

  struct Timer {
    std::chrono::nanoseconds due;
    std::uint64_t sequence;
    std::function<void()> job;
  };
  mutable std::mutex m_queue_mutex;
  std::deque<std::function<void()>> m_queue;
  std::deque<std::function<void()>> m_idle_queue;
  std::vector<Timer> m_timers;
  std::uint64_t m_timer_sequence = 0;
  std::chrono::nanoseconds m_now{0};
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  Workers m_workers;
};

}  // namespace shellkit::headless
