#pragma once
// An in-memory backend for tests: deterministic, with virtual time and a UI
// queue that the test drains. The application sees a Backend; the test acts
// through the backend's driver (headless_driver.h) as the page, the user,
// the engine and the desktop, and reads the model there.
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
#include "shellkit/headless/headless_driver.h"
#include "shellkit/headless/headless_notifications.h"
#include "shellkit/headless/headless_tray.h"
#include "shellkit/headless/headless_window.h"
#include "shellkit/support/once_signal.h"

namespace shellkit::headless {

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
  Result<std::weak_ptr<BackendWindow>> create_window(WindowId window, const WindowSpec& blueprint) override;
  bool places_windows() const override { return m_places_windows; }
  Result<std::vector<Display>> displays() override;
  Result<std::optional<Display>> primary_display() override;
  Result<Position> cursor_position() override { return m_cursor; }
  Result<Theme> theme() override { return m_theme; }
  NetworkState network_state() override { return m_network; }
  Status set_menu(const Menu& menu) override;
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
  // The application's bus name, always there (HeadlessDriver::bus_request).
  std::shared_ptr<ApplicationBus> application_bus() override { return m_application_bus; }
  // The desktop's tray (headless_tray.h): there unless the test takes it away.
  std::shared_ptr<TrayHost> tray_host() override { return m_tray; }

  // --- Time and the UI queue ---
  // Runs every queued job, including jobs those jobs post.
  void drain();
  // Moves virtual time forward, running timers in due order and draining.
  void advance(std::chrono::nanoseconds by);
  std::optional<int> exit_status() const { return m_exit_status; }

  // What the test acts and looks through (headless_driver.h): it lives as
  // long as the backend, which the application owns and may end inside
  // drain() or advance().
  HeadlessDriver& driver() { return m_driver; }

 private:
  friend class HeadlessNativeWindow;
  friend class HeadlessDriver;

  HeadlessWindow* find(WindowId id);
  const HeadlessWindow* find(WindowId id) const;
  bool fails(bool flag, const HeadlessWindow& w) const;
  void destroy(WindowId id);

  BackendEvents* m_events = nullptr;
  AssetResolver m_assets;

  std::map<WindowId, std::shared_ptr<HeadlessNativeWindow>> m_windows;  // the only owners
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
  HeadlessFailures m_failures;
  std::optional<int> m_exit_status;
  std::function<void()> m_on_exit;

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
  HeadlessDriver m_driver{*this};
};

}  // namespace shellkit::headless
