#pragma once
// The application: built from a settings record and the caller's
// registrations, it owns the backend, shared state and the executors, and
// is made of parts with one job each: the windows (WindowRegistry), the
// page calls (PageCalls), the events (EventDispatcher) and what pages made
// (PageResources), with the operation tables of the framework's own page
// calls put in by whoever builds it. It is the outbox of
// the pages' answers and events (bridge.h, PageOutbox).
//
// Threading: the backend's UI thread runs the set-up step, every handler and
// hook, page calls and event listeners. post(), post_after(), emit(),
// emit_to() and now() may be called from any thread; everything else on the UI thread.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "shellkit/app/app_settings.h"
#include "shellkit/app/backend.h"
#include "shellkit/app/event_dispatcher.h"
#include "shellkit/app/operation.h"
#include "shellkit/app/page_calls.h"
#include "shellkit/app/page_resources.h"
#include "shellkit/app/window.h"
#include "shellkit/app/window_registry.h"
#include "shellkit/bridge/bridge.h"
#include "shellkit/bridge/event_bus.h"
#include "shellkit/downloads/download_pace.h"
#include "shellkit/support/executor.h"
#include "shellkit/url/url.h"

namespace shellkit {

using AppHandle = std::shared_ptr<App>;

// resumed: the machine woke or the network came back (BackendEvents::on_resumed).
enum class RunEvent { ready, reopen, exit, resumed };

struct WindowEvent {
  enum class Kind { close_requested, destroyed, focused, moved, resized };
  Kind kind = Kind::close_requested;
  bool focused = false;
  Position position;
  Size size;

  // Close requested only: keep the window.
  void prevent_close() { m_close_prevented = true; }
  bool close_prevented() const { return m_close_prevented; }

 private:
  bool m_close_prevented = false;
};

using SetupHook = std::function<Status(const AppHandle&)>;
using MenuEventHandler = std::function<void(const AppHandle&, std::string_view id)>;
using WindowEventHandler = std::function<void(const Window&, WindowEvent&)>;
using RunEventHandler = std::function<void(const AppHandle&, RunEvent)>;

// A service of the framework that an application adds to itself
// (AppBuilder::add_service); its settings, if any, are
// Settings::service_settings[name()].
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // While the application is built; an error fails the build.
  virtual Status on_build(App&) { return {}; }
  // Once the event loop runs and the set-up step has succeeded, on the UI thread.
  virtual void on_started(const AppHandle&) {}
  virtual void on_window_created(const Window&) {}
  // Every window event, before the application's window-event handler.
  virtual void on_window_event(const Window&, const WindowEvent&) {}
  // Scripts the service adds to every top-frame document, after the window's own.
  virtual std::vector<std::string> page_scripts() const { return {}; }
  // The service's own page-callable operations (operation.h).
  virtual std::span<const Operation> operations() const { return {}; }
  // When the event loop has ended (and before a restart).
  virtual void on_exit(App&) {}
};

// What the caller registers, handed from the builder to the application
// (the builder: builder/app_builder.h).
struct Registrations {
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;
  std::vector<std::span<const Operation>> operation_tables;  // the application's own (operation.h)
  std::vector<std::unique_ptr<Service>> services;
  SetupHook setup;
  MenuEventHandler menu_handler;
  WindowEventHandler window_handler;
};

class App final : public std::enable_shared_from_this<App>, public PageOutbox {
 public:
  // The application of these settings on this backend, with the caller's
  // registrations and the tables of the operations a page may call by name
  // besides the services' (the framework's own); fails without a backend,
  // without an identifier, or when a service's on_build fails.
  static std::expected<AppHandle, std::string> create(Settings settings, std::unique_ptr<Backend> backend,
                                                      Registrations parts,
                                                      std::span<const std::span<const Operation>> page_tables);

  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the event loop; returns the exit status. A failing set-up step prints
  // "Failed to setup app: error encountered during setup hook: <error>" and
  // ends the loop with status 1.
  int run(RunEventHandler handler);
  void exit(int status);
  // Saves what the services keep, takes back the notifications only this
  // process could answer, then replaces the process with a fresh copy
  // of the executable: `executable` when given (an updated installation),
  // else the running one. Returns only on failure.
  Status restart(const std::filesystem::path& executable = {});

  const Settings& settings() const { return m_settings; }
  void set_error_stream(std::ostream& out) { m_errors = &out; }
  // Writes one line to the error stream (standard error unless set). UI thread.
  void log_error(std::string_view line);

  template <typename T>
  std::shared_ptr<T> state() const {
    auto it = m_parts.states.find(std::type_index(typeid(T)));
    return it == m_parts.states.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }
  template <typename T>
  T* service() const {
    for (const auto& s : m_parts.services) {
      if (auto* typed = dynamic_cast<T*>(s.get())) {
        return typed;
      }
    }
    return nullptr;
  }

  // Windows.
  Result<Window> create_window(const WindowSpec& blueprint, WindowHooks hooks);
  std::optional<Window> get_window(std::string_view label) const;
  std::optional<Window> get_window(WindowId id) const;
  std::vector<Window> windows() const;  // in creation order
  // UI thread. Runs fn on the backend's object of the window (the one its
  // Window's calls reach), for what the framework shows in the window beside
  // its page (the pages' menus); "no such window" once the backend let the
  // window go.
  Status on_backend_window(WindowId window, const std::function<Status(BackendWindow&)>& fn) const;

  // Event bus. Payloads are JSON; native listeners receive the JSON text.
  // Payload objects keep the member order in which they were built.
  void emit(std::string_view event, const nlohmann::ordered_json& payload);
  void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload);
  // Receives every event of that name, whatever its target.
  ListenerId listen_any(std::string event, EventHandler handler);
  ListenerId listen_window(WindowId window, std::string event, EventHandler handler);
  void unlisten(ListenerId id);
  // The bus itself, for the page's listen and unlisten (UI thread).
  EventBus& event_bus() { return m_events.bus(); }
  // An event a page emitted: to all windows, or to the one with the target
  // label. UI thread.
  void emit_from_page(EventSource source, std::optional<std::string> target, std::string event,
                      std::string payload_text);
  // UI thread, while a native listener runs: the page document that emitted
  // the event it hears; nullopt for an event emitted by native code.
  const std::optional<EventSource>& event_source() const { return m_events.source(); }
  // UI thread. The listener hears, on the UI thread, each time a window's
  // document goes (replaced or reloaded, its process ended, its window
  // destroyed), after what the document made has gone.
  void on_document_gone(std::function<void(WindowId)> listener);

  // Any thread: the envelope reaches the window's page on the UI thread.
  void send_to_page(WindowId window, nlohmann::ordered_json envelope) override;
  void send_text_to_page(WindowId window, std::string envelope_text) override;

  // Jobs on the UI thread.
  void post(std::function<void()> job);
  // As post, after everything else the loop has ready (Backend::post_when_idle).
  void post_when_idle(std::function<void()> job);
  void post_after(std::chrono::milliseconds delay, std::function<void()> job);
  // UI thread. As post_after; cancel_timer(id) takes the job back before it
  // runs (ids that ran or are unknown are ignored).
  std::uint64_t post_after_cancellable(std::chrono::milliseconds delay, std::function<void()> job);
  void cancel_timer(std::uint64_t id);
  // The backend's monotonic clock (virtual time on the headless backend). Any thread.
  std::chrono::nanoseconds now() const { return m_backend->now(); }
  bool on_ui_thread() const;
  Executor& async_runtime() { return *m_async; }
  // Workers for calls that may block for long (file reads of a page's
  // choosing); their results come back to the UI thread through post.
  Executor& blocking_pool() { return *m_blocking; }
  // UI thread. Whether the document with this id is the window's current
  // one, whose calls are served (a result that arrives for any other is dropped).
  bool current_document(WindowId window, std::string_view document_id) const;
  // UI thread. Whether the user pressed a mouse button or a key in the
  // window's web view, or chose a menu item the application forwarded to the
  // window's page (note_user_input), no longer than `within` ago.
  bool user_input_within(WindowId window, std::chrono::nanoseconds within) const;
  void note_user_input(WindowId window) { m_user_input[window] = now(); }
  // UI thread. Whether the window may hand the desktop another address now
  // (at most DownloadPace::per_second a second); counts it when it may.
  bool admit_open(WindowId window);

  // Downloads and permissions. The listener hears every download that ends
  // (UI thread); the texts go to the backend's download bar and prompts.
  void on_download(DownloadListener listener);
  void set_ui_texts(UiTexts texts);
  const UiTexts& ui_texts() const { return m_ui_texts; }
  PermissionMemory& permissions() { return m_permissions; }

  // The per-user configuration folder: <config root>/<identifier>; the root
  // is the settings' own, else $XDG_CONFIG_HOME, else $HOME/.config (each
  // only as an absolute path). Empty when there is none: what the services
  // keep then stays in memory, and no file is written anywhere else.
  std::filesystem::path config_dir() const;

  // The desktop around the windows (UI thread; backend.h says what each does).
  // The application's own menu bar; pages copy it (menu.create_default) and
  // it comes back when a page's menu leaves the bar.
  Status set_menu(const Menu& menu);
  Status set_find_bar_texts(const FindBarTexts& texts);
  Result<std::vector<std::string>> set_spell_checking(const std::vector<std::string>& languages);
  void when_typing_starts(std::function<void()> callback);
  std::vector<std::string> installed_dictionaries();
  void when_spelling_chosen(std::function<void(const std::string&, bool)> callback);
  Status show_application();
  bool places_windows() const;
  // The network as the desktop's monitor sees it now (backend.h).
  NetworkState network_state() const;
  // The displays, and the primary one, before any window exists.
  Result<std::vector<Display>> displays() const;
  Result<std::optional<Display>> primary_display() const;
  // Opens an absolute URL in the desktop's handler; what is handed on is the
  // parser's serialization of the text, never the text itself.
  Status open_external(std::string_view url);
  // The desktop's notification server; null when there is none.
  std::shared_ptr<NotificationServer> notification_server();
  // The application's name on the desktop's message bus; null when there is none.
  std::shared_ptr<ApplicationBus> application_bus();
  // The desktop's tray; null where the backend cannot reach one. The
  // program's own icon goes in app_tray_host (Backend::app_tray_host).
  std::shared_ptr<TrayHost> tray_host();
  std::shared_ptr<TrayHost> app_tray_host();

  // What pages made (menus, items, pictures, tray icons) and the menus
  // installed from it (UI thread).
  PageResources& page_resources() { return m_page_resources; }

  // How many entries the application's own tables hold. They grow with
  // windows and with what pages register or create, never with the calls
  // pages make.
  struct TableSizes {
    std::size_t listeners = 0;       // native event listeners
    std::size_t page_listeners = 0;  // pages' event registrations
    std::size_t bridge_frames = 0;   // windows the page bridge follows
    std::size_t resources = 0;       // pages' menus, images, tray icons
    bool operator==(const TableSizes&) const = default;
  };
  TableSizes table_sizes() const;

 private:
  friend class Window;
  class Callbacks;
  // The adapter of the backend's callbacks (app_events.cpp).
  static std::unique_ptr<BackendEvents> make_events(App& app);
  Backend& backend() { return *m_backend; }
  // Releases the application: on the UI thread at once; from any other
  // thread (a task that held the last handle), as a job on the UI thread.
  static void release(App* app);

  App(Settings settings, std::unique_ptr<Backend> backend, Registrations parts,
      std::span<const std::span<const Operation>> page_tables);

  void on_ready();
  void on_loop_ended();
  // The notifications only this process could answer go (NotificationServer::withdraw).
  void withdraw_notifications();
  void dispatch_event(std::optional<std::string> target, std::string event, std::string payload_text,
                      std::optional<EventSource> source = std::nullopt);
  // UI thread: hands an envelope's JSON text to the window's page.
  void deliver(WindowId window, const std::string& envelope_text);
  void window_destroyed(WindowId window);
  void tell_document_gone(WindowId window);
  void notify_services(const Window& window, const WindowEvent& event);

  Settings m_settings;
  std::unique_ptr<Backend> m_backend;
  std::unique_ptr<BackendEvents> m_callbacks;
  Registrations m_parts;
  RunEventHandler m_run_handler;
  std::ostream* m_errors;
  bool m_setup_failed = false;

  WindowRegistry m_windows;
  EventDispatcher m_events;
  PageResources m_page_resources;
  PageCalls m_calls;
  DownloadListener m_download_listener;
  std::vector<std::function<void(WindowId)>> m_document_listeners;  // UI thread
  std::map<WindowId, std::chrono::nanoseconds> m_user_input;        // UI thread: each window's latest
  DownloadPace m_open_pace;                                         // UI thread: opener.open_url's starts
  DownloadPace m_download_pace;                                     // UI thread
  UiTexts m_ui_texts;
  PermissionMemory m_permissions;

  std::atomic<std::thread::id> m_ui_thread{};
  // Two workers each, made by the backend (Backend::make_workers).
  std::unique_ptr<Executor> m_async;
  std::unique_ptr<Executor> m_blocking;
};

}  // namespace shellkit
