/*
 * Builds the application from its settings, backend and registrations, then carries it through
 * start-up, the event loop, window creation and destruction, and exit or restart. create makes the
 * object and lets the services build; run then hands the loop to the backend, which calls on_ready
 * and on_loop_ended back. Windows are entered in m_windows under an id, and that id ties together
 * the event bus, the page-call gate, the page resources and the per-window maps until
 * window_destroyed clears them. Events and envelopes from other threads are turned into text first
 * and posted to the UI thread, holding the application weakly so that a waiting job does not keep
 * it alive.
 */
#include "shellkit/app/app.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "shellkit/app/names.h"
#include "shellkit/bridge/bridge_protocol.h"

namespace shellkit {

using json = nlohmann::json;

namespace {

// JSON text of a value; a string that is not UTF-8 is written with U+FFFD
// instead of failing the whole message.
template <typename Json>
std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A JavaScript identifier of ASCII letters, digits, "_" and "$", not
// starting with a digit: the page API's name goes into the page scripts as is.
bool is_script_identifier(std::string_view name) {
  // Explicit ranges keep the test independent of the C locale, which isalnum is not. "$api1"
  // passes, while "1api", "my-api" and the empty name fail; the empty test must come first because
  // name[0] is read after it.
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || (c >= '0' && c <= '9');
  };
  return !name.empty() && !(name[0] >= '0' && name[0] <= '9') && std::ranges::all_of(name, word);
}

// The access rules judge local pages by the application's local scheme.
Settings with_local_scheme(Settings settings) {
  // Done while m_settings is being initialised, so m_calls, built later from
  // m_settings.capability, gets the finished rules.
  settings.capability = access_rules(settings);
  return settings;
}

}  // namespace

// ---------------------------------------------------------------------------
// App

std::expected<AppHandle, std::string> App::create(Settings settings, std::unique_ptr<Backend> backend,
                                                  Registrations parts,
                                                  std::span<const std::span<const Operation>> page_tables) {
  // Both checks come before construction, because the constructor already calls the backend for
  // its workers.
  if (!backend) {
    return std::unexpected("no backend");
  }
  if (settings.identifier.empty()) {
    return std::unexpected("the settings have no identifier");
  }
  // The constructor is private and the last handle may be dropped on any thread, so the pointer is
  // made here with release as its deleter instead of by make_shared. From this line on
  // shared_from_this works, also inside a service's on_build.
  AppHandle app(new App(std::move(settings), std::move(backend), std::move(parts), page_tables), &App::release);
  for (const auto& service : app->m_parts.services) {
    // Services build in registration order and the first error stops the rest. Returning then
    // drops the only handle made here; no loop has run, so release deletes the application at
    // once.
    if (auto built = service->on_build(*app); !built) {
      return std::unexpected(std::string(service->name()) + ": " + built.error());
    }
  }
  return app;
}

// Members are initialised in the order app.h declares them, whatever order is written here.
// m_calls reads m_backend, m_settings and m_parts, and the workers come from m_backend, so those
// must stay declared ahead of their users.
App::App(Settings settings, std::unique_ptr<Backend> backend, Registrations parts,
         std::span<const std::span<const Operation>> page_tables)
    : m_settings(with_local_scheme(std::move(settings))),
      m_backend(std::move(backend)),
      m_callbacks(make_events(*this)),
      m_parts(std::move(parts)),
      m_errors(&std::cerr),
      m_events(
          m_windows, [this](WindowId id, const nlohmann::ordered_json& envelope) { deliver(id, json_text(envelope)); },
          m_errors),
      m_calls(*this, *m_backend, m_settings.capability, page_tables, m_parts.services, m_parts.operation_tables),
      m_async(m_backend->make_workers(2)),
      m_blocking(m_backend->make_workers(2)) {
  // Attached in the body, when all members exist: a callback arriving earlier would reach parts of
  // the application that are not built yet.
  m_backend->attach(m_callbacks.get());
  m_backend->set_asset_resolver(make_asset_resolver(m_settings.assets));
  if (m_settings.navigation_rule) {
    m_backend->set_navigation_rule(*m_settings.navigation_rule);
  }
}

void App::release(App* app) {
  // A default thread id means run has not been called. The handle count is already zero here, so
  // shared_from_this and weak handles no longer work, and the posted job has to carry the raw
  // pointer.
  const auto ui = app->m_ui_thread.load();
  if (ui == std::thread::id{} || ui == std::this_thread::get_id()) {
    delete app;  // on the UI thread, or before any loop ran (nothing else uses it then)
    return;
  }
  // Never on a worker of the application's own pools (its destructor joins
  // them), and never tearing the backend down off the UI thread. A job
  // posted after the loop ended is dropped with the application unreleased:
  // the process is ending. (While the loop runs, its caller holds a handle,
  // so the job never runs inside it.)
  app->m_backend->post([app] { delete app; });
}

App::~App() {
  // Worker jobs may still use the application, so both pools stop while the other members are
  // alive. The backend is detached after that, because m_callbacks is declared after m_backend and
  // so is destroyed first; the backend would otherwise keep a pointer to a dead object.
  m_async->shutdown();
  m_blocking->shutdown();
  m_backend->attach(nullptr);
}

int App::run(RunEventHandler handler) {
  // The handler and the thread id are stored before the loop starts, since on_ready uses the first
  // at once and on_ui_thread compares with the second. The caller must hold a handle throughout:
  // the shared_from_this calls made during the loop need one.
  m_run_handler = std::move(handler);
  m_ui_thread = std::this_thread::get_id();
  return m_backend->run([this] { on_ready(); }, [this] { on_loop_ended(); });
}

void App::on_loop_ended() {
  // This also skips the exit event, so after a failed set-up the run handler has heard ready but
  // does not hear exit.
  if (m_setup_failed) {
    return;  // start-up failed: nothing ran that could be saved
  }
  for (const auto& service : m_parts.services) {
    service->on_exit(*this);
  }
  if (m_run_handler) {
    m_run_handler(shared_from_this(), RunEvent::exit);
  }
  // Comes last so that a notification shown by a service's on_exit or by the exit handler is taken
  // back too.
  withdraw_notifications();
}

void App::withdraw_notifications() {
  if (auto server = m_backend->notification_server()) {
    server->withdraw();
  }
}

void App::on_ready() {
  // The ready event comes before the set-up step, so its handler cannot count on anything set-up
  // registers or on services having started.
  if (m_run_handler) {
    m_run_handler(shared_from_this(), RunEvent::ready);
  }
  if (m_parts.setup) {
    Status result;
    // An exception derived from std::exception is treated like a returned error, with what() as
    // its text; anything else thrown passes through.
    try {
      result = m_parts.setup(shared_from_this());
    } catch (const std::exception& e) {
      result = std::unexpected(std::string(e.what()));
    }
    if (!result) {
      *m_errors << "Failed to setup app: error encountered during setup hook: " << result.error() << std::endl;
      // Set before quit, so that on_loop_ended finds it however soon the loop ends. The return
      // then keeps on_started from the services.
      m_setup_failed = true;
      m_backend->quit(1);
      return;
    }
  }
  for (const auto& service : m_parts.services) {
    service->on_started(shared_from_this());
  }
}

void App::exit(int status) { m_backend->quit(status); }

Status App::restart(const std::filesystem::path& executable) {
  // A successful execv replaces the process without running destructors or on_loop_ended, so the
  // services must save now. If restart returns an error, the process goes on with on_exit already
  // delivered and its notifications withdrawn.
  for (const auto& service : m_parts.services) {
    service->on_exit(*this);
  }
  // Whatever the old process showed that only it could answer goes with it.
  withdraw_notifications();
  std::error_code ec;
  // ec can only be set by reading the link. A path given by the caller is not tested here; if it
  // cannot be run, execv reports that below.
  const auto self = executable.empty() ? std::filesystem::read_symlink("/proc/self/exe", ec) : executable;
  if (ec) {
    return std::unexpected("cannot find the executable: " + ec.message());
  }
  const std::string path = self.string();
  // The new process gets its path as the sole argument, so the old command line is not passed on,
  // while execv keeps the environment. The cast is needed for execv's parameter type, and path
  // must outlive the call.
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  ::execv(path.c_str(), argv);
  // Reached only when execv failed, as it does not return on success.
  return std::unexpected("cannot start " + path + ": " + std::strerror(errno));
}

void App::log_error(std::string_view line) { *m_errors << line << std::endl; }

// False on every thread until run has stored the id, so events emitted before the loop starts are
// posted and wait for it.
bool App::on_ui_thread() const { return m_ui_thread.load() == std::this_thread::get_id(); }

void App::post(std::function<void()> job) { m_backend->post(std::move(job)); }

void App::post_when_idle(std::function<void()> job) { m_backend->post_when_idle(std::move(job)); }

void App::post_after(std::chrono::milliseconds delay, std::function<void()> job) {
  m_backend->post_after(delay, std::move(job));
}

std::uint64_t App::post_after_cancellable(std::chrono::milliseconds delay, std::function<void()> job) {
  return m_backend->post_after_cancellable(delay, std::move(job));
}

void App::cancel_timer(std::uint64_t id) { m_backend->cancel_timer(id); }

std::filesystem::path App::config_dir() const {
  std::filesystem::path root = m_settings.config_root;
  // With the identifier "demo", XDG_CONFIG_HOME=/x gives /x/demo. A relative value such as "cfg"
  // is passed over, and HOME=/home/u then gives /home/u/.config/demo.
  if (root.empty()) {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
      root = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
      root = std::filesystem::path(home) / ".config";
    } else {
      return {};  // no folder of this user's: never a shared one such as /tmp
    }
  }
  return root / m_settings.identifier;
}

void App::on_download(DownloadListener listener) { m_download_listener = std::move(listener); }

void App::set_ui_texts(UiTexts texts) {
  m_ui_texts = std::move(texts);
  m_backend->set_ui_texts(m_ui_texts);
}

// Windows -------------------------------------------------------------------

Result<Window> App::create_window(const WindowSpec& blueprint, WindowHooks hooks) {
  // The label and the API name are checked before anything is registered, so a refusal here leaves
  // no trace in m_windows.
  if (!is_name_text(blueprint.label)) {
    return std::unexpected("invalid window label: " + blueprint.label);
  }
  if (!is_script_identifier(m_settings.page_api_name)) {
    return std::unexpected("invalid page API name: " + m_settings.page_api_name);
  }
  // The window is registered first because the backend needs its id to create it; if the backend
  // then fails, the entry is removed again.
  const auto added = m_windows.add(blueprint.label, std::move(hooks));
  if (!added) {
    return std::unexpected(added.error());
  }
  const WindowId id = *added;
  WindowSpec full = blueprint;
  // The application's settings override whatever the blueprint holds in these two fields.
  full.developer_tools = m_settings.developer_tools;
  full.page_api_name = m_settings.page_api_name;
  for (const auto& service : m_parts.services) {
    for (auto& script : service->page_scripts()) {
      // Appending keeps the window's own scripts ahead of the services'. The API name is written
      // into the script as code, which is why it had to pass is_script_identifier.
      full.document_start_scripts.push_back(fill_text(script, bridge::page_api_placeholder, m_settings.page_api_name));
    }
  }
  auto created = m_backend->create_window(id, full);
  if (!created) {
    m_windows.remove(id);
    return std::unexpected(created.error());
  }
  // Set before the services are told, so that a lookup or on_backend_window call from
  // on_window_created already reaches the new window.
  m_windows.set_native(id, *created);
  Window window(weak_from_this(), id, blueprint.label, *created);
  for (const auto& service : m_parts.services) {
    service->on_window_created(window);
  }
  return window;
}

std::optional<Window> App::get_window(std::string_view label) const {
  const auto id = m_windows.find(label);
  if (!id) {
    return std::nullopt;
  }
  // In a const method shared_from_this gives a handle to a const App, while Window takes one it
  // can make changes through.
  return Window(std::const_pointer_cast<App>(shared_from_this()), *id, std::string(label), m_windows.native(*id));
}

std::optional<Window> App::get_window(WindowId id) const {
  auto label = m_windows.label(id);
  if (!label) {
    return std::nullopt;
  }
  return Window(std::const_pointer_cast<App>(shared_from_this()), id, std::move(*label), m_windows.native(id));
}

std::vector<Window> App::windows() const {
  std::vector<Window> all;
  for (auto& [id, label] : m_windows.all()) {
    all.emplace_back(std::const_pointer_cast<App>(shared_from_this()), id, std::move(label), m_windows.native(id));
  }
  return all;
}

void App::window_destroyed(WindowId window) {
  // A window that is no longer registered ends the call here, so a second report of the same
  // destruction has no effect.
  auto handle = get_window(window);
  if (!handle) {
    return;
  }
  WindowEvent event;
  event.kind = WindowEvent::Kind::destroyed;
  // Services and the window handler run while the window is still registered, so they can still
  // look it up by label or id.
  notify_services(*handle, event);
  m_download_pace.forget(window);
  m_open_pace.forget(window);
  m_user_input.erase(window);
  if (m_parts.window_handler) {
    // A throwing handler is logged and contained, since the clean-up below must still run.
    try {
      m_parts.window_handler(*handle, event);
    } catch (...) {
      *m_errors << "shellkit: window-event handler failed\n";
    }
  }
  // From here the window is forgotten: its entry first, then its listeners, its page calls and
  // what its page made. The document listeners come last, so they find all of that already gone.
  m_windows.remove(window);
  m_events.bus().window_gone(window);
  m_calls.gate().window_gone(window);
  m_page_resources.document_gone(*this, *m_backend, window);
  tell_document_gone(window);
}

bool App::user_input_within(WindowId window, std::chrono::nanoseconds within) const {
  const auto it = m_user_input.find(window);
  // The limit is inclusive: after input at 10 s and with `within` at 1 s, the answer is true up to
  // and including 11 s. A window without recorded input gives false.
  return it != m_user_input.end() && now() - it->second <= within;
}

bool App::admit_open(WindowId window) { return m_open_pace.admit(window, now()); }

void App::on_document_gone(std::function<void(WindowId)> listener) {
  m_document_listeners.push_back(std::move(listener));
}

void App::tell_document_gone(WindowId window) {
  for (const auto& listener : m_document_listeners) {
    // Caught for each listener separately, so one that throws does not keep the others from
    // hearing.
    try {
      listener(window);
    } catch (...) {
      *m_errors << "shellkit: document-gone listener failed\n";
    }
  }
}

void App::notify_services(const Window& window, const WindowEvent& event) {
  for (const auto& service : m_parts.services) {
    // Contained per service, so the remaining services and the caller's later steps still run.
    try {
      service->on_window_event(window, event);
    } catch (...) {
      *m_errors << "shellkit: " << service->name() << " failed on a window event\n";
    }
  }
}

// Event bus -----------------------------------------------------------------

ListenerId App::listen_any(std::string event, EventHandler handler) {
  return m_events.bus().listen(std::move(event), std::nullopt, std::move(handler));
}

ListenerId App::listen_window(WindowId window, std::string event, EventHandler handler) {
  return m_events.bus().listen(std::move(event), window, std::move(handler));
}

void App::unlisten(ListenerId id) { m_events.bus().unlisten(id); }

void App::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  // The payload becomes text before any change of thread, so the caller's object need not outlive
  // the call.
  dispatch_event(std::nullopt, std::string(event), json_text(payload));
}

void App::emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) {
  dispatch_event(std::string(label), std::string(event), json_text(payload));
}

void App::dispatch_event(std::optional<std::string> target, std::string event, std::string payload_text,
                         std::optional<EventSource> source) {
  // Off the UI thread the call posts itself and runs again there; if the application has gone by
  // then, the event is dropped. The source is not carried along: emit_from_page is the one caller
  // that gives it, and it belongs on the UI thread.
  if (!on_ui_thread()) {
    std::weak_ptr<App> weak = weak_from_this();
    post([weak, target = std::move(target), event = std::move(event), payload_text = std::move(payload_text)] {
      if (auto app = weak.lock()) {
        app->dispatch_event(target, event, payload_text);
      }
    });
    return;
  }
  m_events.dispatch(target, event, payload_text, std::move(source));
}

void App::emit_from_page(EventSource source, std::optional<std::string> target, std::string event,
                         std::string payload_text) {
  dispatch_event(std::move(target), std::move(event), std::move(payload_text), std::move(source));
}

void App::send_to_page(WindowId window, nlohmann::ordered_json envelope) {
  // Written as text on the calling thread: the UI thread only hands it on.
  send_text_to_page(window, json_text(envelope));
}

void App::send_text_to_page(WindowId window, std::string envelope_text) {
  // On the UI thread the envelope goes out at once, so it can overtake envelopes that other
  // threads have posted but whose jobs have not run yet.
  if (on_ui_thread()) {
    deliver(window, envelope_text);
    return;
  }
  post([weak = weak_from_this(), window, text = std::move(envelope_text)] {
    if (auto app = weak.lock()) {
      app->deliver(window, text);
    }
  });
}

bool App::current_document(WindowId window, std::string_view document_id) const {
  return m_calls.gate().standing(window, PageDocument{std::string(), std::string(document_id)}) ==
         DocumentStanding::current;
}

Status App::on_backend_window(WindowId window, const std::function<Status(BackendWindow&)>& fn) const {
  // The lock keeps the backend's window alive until fn returns, even if fn makes the backend let
  // it go.
  const auto native = m_windows.native(window).lock();
  if (!native) {
    return std::unexpected(std::string(backend_window_gone));
  }
  return fn(*native);
}

void App::deliver(WindowId window, const std::string& envelope_text) {
  // An envelope for a window that has gone is dropped silently, and a failed delivery is ignored:
  // the sender gets no answer either way.
  if (const auto native = m_windows.native(window).lock()) {
    (void)native->deliver_to_page(envelope_text);
  }
}

// Page bridge ---------------------------------------------------------------

App::TableSizes App::table_sizes() const {
  // The values are matched to the fields of TableSizes by position and share one type, so a
  // swapped pair would still compile.
  return TableSizes{m_events.bus().listener_count(), m_events.bus().page_listener_count(), m_calls.gate().frame_count(),
                    m_page_resources.count()};
}

Status App::set_menu(const Menu& menu) { return m_page_resources.set_app_menu(*this, *m_backend, menu); }

Status App::set_find_bar_texts(const FindBarTexts& texts) { return m_backend->set_find_bar_texts(texts); }

Result<std::vector<std::string>> App::set_spell_checking(const std::vector<std::string>& languages) {
  return m_backend->set_spell_checking(languages);
}

void App::when_typing_starts(std::function<void()> callback) {
  // An empty callback is ignored here, whereas when_spelling_chosen passes one on to the backend.
  if (callback) {
    m_backend->when_typing_starts(std::move(callback));
  }
}

std::vector<std::string> App::installed_dictionaries() { return m_backend->installed_dictionaries(); }

void App::when_spelling_chosen(std::function<void(const std::string&, bool)> callback) {
  m_backend->when_spelling_chosen(std::move(callback));
}

Status App::show_application() { return m_backend->show_application(); }

bool App::places_windows() const { return m_backend->places_windows(); }
Result<std::vector<Display>> App::displays() const { return m_backend->displays(); }
NetworkState App::network_state() const { return m_backend->network_state(); }
Result<std::optional<Display>> App::primary_display() const { return m_backend->primary_display(); }

Status App::open_external(std::string_view text) {
  // Text that does not parse stops here and does not reach the desktop.
  auto parsed = url::Url::parse(text);
  if (!parsed) {
    return std::unexpected("invalid url");
  }
  return m_backend->open_external(parsed->href());
}

// The backend's answer is passed on as it is, null included, so callers must test it as
// withdraw_notifications does.
std::shared_ptr<NotificationServer> App::notification_server() { return m_backend->notification_server(); }
std::shared_ptr<ApplicationBus> App::application_bus() { return m_backend->application_bus(); }
std::shared_ptr<TrayHost> App::tray_host() { return m_backend->tray_host(); }
std::shared_ptr<TrayHost> App::app_tray_host() { return m_backend->app_tray_host(); }

}  // namespace shellkit
