/*
 * Connects a windowing backend to the code registered with AppBuilder. build moves the
 * registrations into an App, whose Events object turns backend callbacks into calls of hooks,
 * services and handlers. A page message becomes an Invocation, passes check_access, is offered to
 * each possible server in turn and is answered through its Responder. Window records and host
 * listeners each have their own mutex, and hooks and handlers run with neither held. Replies and
 * events from other threads are posted to the UI thread first.
 */
#include "shellkit/app.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "shellkit/access.h"
#include "shellkit/bridge_protocol.h"
#include "shellkit/operations.h"

namespace shellkit {

using json = nlohmann::json;

namespace {

// Labels and event names: letters, digits, "-", "/", ":" and "_".
bool is_name_text(std::string_view text) {
  // The ranges are plain ASCII and do not depend on the locale. "main-2" passes; "my window",
  // "a.b" and the empty text do not.
  if (text.empty()) {
    return false;
  }
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) {
      return false;
    }
  }
  return true;
}

// JSON text of a value; a string that is not UTF-8 is written with U+FFFD
// instead of failing the whole message.
std::string json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// ---------------------------------------------------------------------------
// Responder

Responder::Responder(std::weak_ptr<App> app, WindowId window, std::uint64_t call_id)
    : m_state(std::make_shared<State>()) {
  // The state is shared by all copies of a Responder, so they also share one settled flag. The App
  // is held weakly, and a pending call does not keep it alive.
  m_state->app = std::move(app);
  m_state->window = window;
  m_state->call_id = call_id;
}

void Responder::resolve(json value) const {
  // exchange returns the old value, so of several threads answering at once exactly one gets past
  // this line. Later answers, of either kind, are dropped silently.
  if (!m_state || m_state->settled.exchange(true)) {
    return;
  }
  send(json{{"kind", bridge::kind_reply}, {"id", m_state->call_id}, {"ok", true}, {"value", std::move(value)}});
}

void Responder::reject(std::string error) const {
  if (!m_state || m_state->settled.exchange(true)) {
    return;
  }
  send(json{{"kind", bridge::kind_reply}, {"id", m_state->call_id}, {"ok", false}, {"error", std::move(error)}});
}

bool Responder::settled() const { return m_state && m_state->settled.load(); }

void Responder::send(json envelope) const {
  // Once the App is gone there is no page to answer, and the reply is dropped.
  auto app = m_state->app.lock();
  if (!app) {
    return;
  }
  const WindowId window = m_state->window;
  if (app->on_ui_thread()) {
    app->deliver(window, envelope);
    return;
  }
  // The queued job holds the App weakly as well, otherwise a job still waiting in the backend's
  // queue would keep the App, and with it that backend, alive.
  std::weak_ptr<App> weak = app;
  app->post([weak, window, envelope = std::move(envelope)] {
    if (auto a = weak.lock()) {
      a->deliver(window, envelope);
    }
  });
}

// ---------------------------------------------------------------------------
// AppBuilder

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  // A second call replaces the earlier handler, as it does for setup, menu and window handlers.
  // Only services accumulate.
  m_parts.command_handler = std::move(handler);
  m_registrations.emplace_back("commands");
  return *this;
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Service> service) {
  // The name has to be read before the next line moves the service away.
  m_registrations.push_back("service:" + std::string(service->name()));
  m_parts.services.push_back(std::move(service));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  m_parts.setup = std::move(hook);
  m_registrations.emplace_back("setup");
  return *this;
}

AppBuilder& AppBuilder::on_menu_event(MenuEventHandler handler) {
  m_parts.menu_handler = std::move(handler);
  m_registrations.emplace_back("menu-events");
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
  m_parts.window_handler = std::move(handler);
  m_registrations.emplace_back("window-events");
  return *this;
}

std::expected<AppHandle, std::string> AppBuilder::build(Settings settings, std::unique_ptr<Backend> backend) {
  if (!backend) {
    return std::unexpected("no backend");
  }
  if (settings.identifier.empty()) {
    return std::unexpected("the settings have no identifier");
  }
  // The registrations are moved out, so a builder can build only once. A refusal by the two checks
  // above still leaves them in place.
  AppHandle app(new App(std::move(settings), std::move(backend), std::move(m_parts)));
  for (const auto& service : app->m_parts.services) {
    // Services are built in registration order, after the handle has taken ownership, so they may
    // use shared_from_this on the App. The first failure ends the build and destroys the App on
    // return.
    if (auto built = service->on_build(*app); !built) {
      return std::unexpected(std::string(service->name()) + ": " + built.error());
    }
  }
  return app;
}

// ---------------------------------------------------------------------------
// Backend callbacks

class App::Events final : public BackendEvents {
 public:
  explicit Events(App& app) : m_app(app) {}

  // Answers cancel whenever it cannot decide: for text that does not parse, an unknown window or a
  // hook that throws. Only a known window without a hook allows everything that parses.
  NavigationVerdict on_navigation(WindowId window, std::string_view url) override {
    auto parsed = url::Url::parse(url);
    if (!parsed) {
      return NavigationVerdict::cancel;
    }
    std::function<bool(const url::Url&)> hook;
    {
      std::lock_guard lock(m_app.m_windows_mutex);
      auto it = m_app.m_windows.find(window);
      if (it == m_app.m_windows.end()) {
        return NavigationVerdict::cancel;
      }
      // The hook is copied under the lock and called after it is released, because a hook may call
      // get_window or create_window, which lock the same mutex.
      hook = it->second.hooks.on_navigation;
    }
    if (!hook) {
      return NavigationVerdict::allow;
    }
    // This does not go through guarded, since a throwing hook must still produce a verdict.
    try {
      return hook(*parsed) ? NavigationVerdict::allow : NavigationVerdict::cancel;
    } catch (...) {
      return NavigationVerdict::cancel;
    }
  }

  void on_page_load(WindowId window, PageLoadPhase phase, std::string_view url) override {
    std::function<void(const Window&, std::string_view, PageLoadPhase)> hook;
    std::string label;
    {
      std::lock_guard lock(m_app.m_windows_mutex);
      auto it = m_app.m_windows.find(window);
      if (it == m_app.m_windows.end()) {
        return;
      }
      // A new document starts without listeners of its own.
      if (phase == PageLoadPhase::started) {
        it->second.page_listeners.clear();
      }
      // The hook and label are copied so that they stay valid after the lock is released, even if
      // the record is erased meanwhile.
      hook = it->second.hooks.on_page_load;
      label = it->second.label;
    }
    if (hook) {
      guarded([&] { hook(Window(m_app.weak_from_this(), window, label), url, phase); });
    }
  }

  void on_page_message(WindowId window, std::string_view message) override {
    guarded([&] { m_app.handle_page_message(window, message); });
  }

  CloseDecision on_close_requested(WindowId window) override {
    auto handle = m_app.get_window(window);
    if (!handle) {
      return CloseDecision::close;
    }
    // Services hear of the request in both branches, but without an application handler nothing
    // can keep the window open.
    if (!m_app.m_parts.window_handler) {
      WindowEvent event;
      event.kind = WindowEvent::Kind::close_requested;
      m_app.notify_services(*handle, event);
      return CloseDecision::close;
    }
    WindowEvent event;
    event.kind = WindowEvent::Kind::close_requested;
    m_app.notify_services(*handle, event);
    guarded([&] { m_app.m_parts.window_handler(*handle, event); });
    // Read only after the handler has returned. If it threw, whatever it had set on the event
    // before that still counts.
    return event.close_prevented() ? CloseDecision::keep_open : CloseDecision::close;
  }

  void on_destroyed(WindowId window) override { m_app.window_destroyed(window); }

  void on_focus_changed(WindowId window, bool focused) override {
    WindowEvent event;
    event.kind = WindowEvent::Kind::focused;
    event.focused = focused;
    notify(window, event);
  }

  void on_moved(WindowId window, Position position) override {
    WindowEvent event;
    event.kind = WindowEvent::Kind::moved;
    event.position = position;
    notify(window, event);
  }

  void on_resized(WindowId window, Size size) override {
    WindowEvent event;
    event.kind = WindowEvent::Kind::resized;
    event.size = size;
    notify(window, event);
  }

  void on_menu_item(std::string_view id) override {
    if (m_app.m_parts.menu_handler) {
      guarded([&] { m_app.m_parts.menu_handler(m_app.shared_from_this(), id); });
    }
  }

  void on_reopen() override {
    if (m_app.m_run_handler) {
      guarded([&] { m_app.m_run_handler(m_app.shared_from_this(), RunEvent::reopen); });
    }
  }

  void on_new_window_request(WindowId, std::string_view url) override {
    // No window the framework does not manage is ever created: a web page
    // goes to the desktop's browser, anything else is dropped.
    auto parsed = url::Url::parse(url);
    // Links such as "mailto:" or "file:" parse but end here without effect.
    if (parsed && (parsed->scheme() == "https" || parsed->scheme() == "http")) {
      (void)m_app.m_backend->open_external(parsed->href());
    }
  }

 private:
  // Services see the event before the application's handler does. For a window without a record
  // neither is called.
  void notify(WindowId window, WindowEvent& event) {
    auto handle = m_app.get_window(window);
    if (handle) {
      m_app.notify_services(*handle, event);
    }
    if (handle && m_app.m_parts.window_handler) {
      guarded([&] { m_app.m_parts.window_handler(*handle, event); });
    }
  }

  // No exception leaves a backend callback.
  template <typename Fn>
  void guarded(Fn&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      *m_app.m_errors << "shellkit: handler failed: " << e.what() << '\n';
    } catch (...) {
      *m_app.m_errors << "shellkit: handler failed\n";
    }
  }

  // The App owns this object through m_events, so a plain reference is enough.
  App& m_app;
};

// ---------------------------------------------------------------------------
// App

App::App(Settings settings, std::unique_ptr<Backend> backend, Registrations parts)
    : m_settings(std::move(settings)),
      m_backend(std::move(backend)),
      m_events(std::make_unique<Events>(*this)),
      m_parts(std::move(parts)),
      m_errors(&std::cerr) {
  // The backend gets a raw pointer into this App, which is why the destructor has to take it back.
  m_backend->attach(m_events.get());
  m_backend->set_asset_resolver(make_asset_resolver(m_settings.assets));
}

App::~App() {
  // Both are shut down while the backend and the other members still exist, and the backend is
  // detached last.
  m_async.shutdown();
  m_blocking.shutdown();
  m_backend->attach(nullptr);
}

int App::run(RunEventHandler handler) {
  // The handler and the thread id are stored before the loop starts, because callbacks and
  // on_ui_thread read them. run must therefore be called on the thread that is to be the UI
  // thread.
  m_run_handler = std::move(handler);
  m_ui_thread = std::this_thread::get_id();
  return m_backend->run([this] { on_ready(); }, [this] { on_loop_ended(); });
}

void App::on_loop_ended() {
  if (m_setup_failed) {
    return;  // start-up failed: nothing ran that could be saved
  }
  // Services finish before the application's own handler hears of the exit.
  for (const auto& service : m_parts.services) {
    service->on_exit(*this);
  }
  if (m_run_handler) {
    m_run_handler(shared_from_this(), RunEvent::exit);
  }
}

void App::on_ready() {
  // The ready event comes before the setup hook, so its handler cannot count on anything that
  // setup creates.
  if (m_run_handler) {
    m_run_handler(shared_from_this(), RunEvent::ready);
  }
  if (!m_parts.setup) {
    return;
  }
  Status result;
  try {
    result = m_parts.setup(shared_from_this());
  } catch (const std::exception& e) {
    result = std::unexpected(std::string(e.what()));
  }
  if (!result) {
    *m_errors << "Failed to setup app: error encountered during setup hook: " << result.error() << std::endl;
    // Set before quitting, so that on_loop_ended already sees it and skips the exit work.
    m_setup_failed = true;
    m_backend->quit(1);
  }
}

void App::exit(int status) { m_backend->quit(status); }

Status App::restart(const std::filesystem::path& executable) {
  // A successful execv replaces the process: no destructor runs and on_loop_ended is never
  // reached. The services therefore get their on_exit call here.
  for (const auto& service : m_parts.services) {
    service->on_exit(*this);
  }
  std::error_code ec;
  // An empty path means the running program, found through its /proc link. With a given path ec
  // stays clear and the check below passes.
  const auto self = executable.empty() ? std::filesystem::read_symlink("/proc/self/exe", ec) : executable;
  if (ec) {
    return std::unexpected("cannot find the executable: " + ec.message());
  }
  const std::string path = self.string();
  // The new process gets only its own path, not the arguments this one was started with. execv
  // returns only when it fails.
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  ::execv(path.c_str(), argv);
  return std::unexpected("cannot restart: exec failed");
}

bool App::on_ui_thread() const { return m_ui_thread.load() == std::this_thread::get_id(); }

void App::post(std::function<void()> job) { m_backend->post(std::move(job)); }

void App::post_after(std::chrono::milliseconds delay, std::function<void()> job) {
  m_backend->post_after(delay, std::move(job));
}

// Picks the first usable root and appends the identifier, without creating the directory. With no
// configured root, a relative XDG_CONFIG_HOME of "conf" and HOME set to "/home/u", the identifier
// "demo" gives "/home/u/.config/demo".
std::filesystem::path App::config_dir() const {
  std::filesystem::path root = m_settings.config_root;
  if (root.empty()) {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
      root = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
      root = std::filesystem::path(home) / ".config";
    } else {
      root = std::filesystem::temp_directory_path();
    }
  }
  return root / m_settings.identifier;
}

// Windows -------------------------------------------------------------------

Result<Window> App::create_window(const WindowSpec& blueprint, WindowHooks hooks) {
  if (!is_name_text(blueprint.label)) {
    return std::unexpected("invalid window label: " + blueprint.label);
  }
  WindowId id = 0;
  {
    std::lock_guard lock(m_windows_mutex);
    // The search for the label and the insertion share one lock, so two threads cannot both create
    // a window with the same label.
    for (const auto& [_, record] : m_windows) {
      if (record.label == blueprint.label) {
        return std::unexpected("a window with label `" + blueprint.label + "` already exists");
      }
    }
    id = m_next_window++;
    // The record is added before the backend creates the window, so that callbacks made during
    // creation find it. on_navigation, for one, cancels for an unknown id.
    m_windows.emplace(id, WindowRecord{blueprint.label, std::move(hooks), {}});
  }
  // Works on a copy, where the scripts of the services follow those of the blueprint in
  // registration order.
  WindowSpec full = blueprint;
  for (const auto& service : m_parts.services) {
    for (auto& script : service->page_scripts()) {
      full.document_start_scripts.push_back(std::move(script));
    }
  }
  if (auto created = m_backend->create_window(id, full); !created) {
    std::lock_guard lock(m_windows_mutex);
    // Taking the record out again frees the label for another attempt. The id is not reused.
    m_windows.erase(id);
    return std::unexpected(created.error());
  }
  Window window(weak_from_this(), id, blueprint.label);
  for (const auto& service : m_parts.services) {
    service->on_window_created(window);
  }
  return window;
}

std::optional<Window> App::get_window(std::string_view label) const {
  std::lock_guard lock(m_windows_mutex);
  for (const auto& [id, record] : m_windows) {
    if (record.label == label) {
      // Window is given a pointer to a non-const App, which this const method can only get by the
      // cast.
      return Window(std::const_pointer_cast<App>(shared_from_this()), id, record.label);
    }
  }
  return std::nullopt;
}

std::optional<Window> App::get_window(WindowId id) const {
  std::lock_guard lock(m_windows_mutex);
  auto it = m_windows.find(id);
  if (it == m_windows.end()) {
    return std::nullopt;
  }
  return Window(std::const_pointer_cast<App>(shared_from_this()), id, it->second.label);
}

std::vector<Window> App::windows() const {
  std::lock_guard lock(m_windows_mutex);
  std::vector<Window> all;
  for (const auto& [id, record] : m_windows) {
    all.emplace_back(std::const_pointer_cast<App>(shared_from_this()), id, record.label);
  }
  return all;
}

void App::window_destroyed(WindowId window) {
  // A second report for the same window finds no record and does nothing.
  auto handle = get_window(window);
  if (!handle) {
    return;
  }
  WindowEvent event;
  event.kind = WindowEvent::Kind::destroyed;
  // The record stays until services and handler have run, so they can still look the window up by
  // id or label.
  notify_services(*handle, event);
  if (m_parts.window_handler) {
    try {
      m_parts.window_handler(*handle, event);
    } catch (...) {
      *m_errors << "shellkit: window-event handler failed\n";
    }
  }
  {
    std::lock_guard lock(m_windows_mutex);
    m_windows.erase(window);
  }
  // The windows lock is already released here, so the two mutexes are never held together.
  // Listeners made by listen_any have no window and stay.
  std::lock_guard lock(m_listeners_mutex);
  std::erase_if(m_listeners, [&](const Listener& l) { return l.window == window; });
}

void App::notify_services(const Window& window, const WindowEvent& event) {
  for (const auto& service : m_parts.services) {
    // Each service has its own try, so one that throws does not keep the event from the next.
    try {
      service->on_window_event(window, event);
    } catch (...) {
      *m_errors << "shellkit: " << service->name() << " failed on a window event\n";
    }
  }
}

// Event bus -----------------------------------------------------------------

ListenerId App::listen_any(std::string event, EventHandler handler) {
  const ListenerId id = m_next_listener++;
  std::lock_guard lock(m_listeners_mutex);
  // The handler is held by shared pointer so that dispatch_event can keep it alive while it runs,
  // even if it unlistens itself.
  m_listeners.push_back({id, std::move(event), std::nullopt, std::make_shared<EventHandler>(std::move(handler))});
  return id;
}

ListenerId App::listen_window(WindowId window, std::string event, EventHandler handler) {
  const ListenerId id = m_next_listener++;
  std::lock_guard lock(m_listeners_mutex);
  m_listeners.push_back({id, std::move(event), window, std::make_shared<EventHandler>(std::move(handler))});
  return id;
}

// Takes effect from the next dispatch: a handler already collected for a running one is still
// called. An unknown id is ignored.
void App::unlisten(ListenerId id) {
  std::lock_guard lock(m_listeners_mutex);
  std::erase_if(m_listeners, [&](const Listener& l) { return l.id == id; });
}

void App::emit(std::string_view event, const json& payload) {
  // The payload becomes text on the caller's thread, so a queued dispatch does not refer to the
  // caller's value.
  dispatch_event(std::nullopt, std::string(event), json_text(payload));
}

void App::emit_to(std::string_view label, std::string_view event, const json& payload) {
  dispatch_event(std::string(label), std::string(event), json_text(payload));
}

// Moves itself to the UI thread if needed, then takes a snapshot of the windows and handlers
// concerned. Host handlers run first and get the payload as text; pages get it as a JSON value.
void App::dispatch_event(std::optional<std::string> target, std::string event, std::string payload_text) {
  if (!on_ui_thread()) {
    std::weak_ptr<App> weak = weak_from_this();
    post([weak, target = std::move(target), event = std::move(event), payload_text = std::move(payload_text)] {
      if (auto app = weak.lock()) {
        app->dispatch_event(target, event, payload_text);
      }
    });
    return;
  }
  // Which windows the event is for: all, or the one with the target label.
  std::vector<std::pair<WindowId, bool>> windows;  // id, page listens
  {
    std::lock_guard lock(m_windows_mutex);
    for (const auto& [id, record] : m_windows) {
      if (target && record.label != *target) {
        continue;
      }
      bool page_listens = false;
      // This yields a flag, not a count: a page with three listeners for the event is still sent
      // one message.
      for (const auto& [_, name] : record.page_listeners) {
        page_listens = page_listens || name == event;
      }
      windows.emplace_back(id, page_listens);
    }
  }
  std::vector<std::shared_ptr<EventHandler>> handlers;
  {
    std::lock_guard lock(m_listeners_mutex);
    for (const auto& l : m_listeners) {
      if (l.event != event) {
        continue;
      }
      // A listener without a window hears targeted events too. For an event sent to "main", those
      // and the listeners of that window run, while one bound to "settings" is skipped. If no
      // window has the label, only the unbound ones run.
      const bool addressed =
          !l.window || std::ranges::any_of(windows, [&](const auto& w) { return w.first == *l.window; });
      if (addressed) {
        handlers.push_back(l.handler);
      }
    }
  }
  // Handlers run without any lock held: they may emit, listen or unlisten.
  for (const auto& handler : handlers) {
    try {
      (*handler)(payload_text);
    } catch (...) {
      *m_errors << "shellkit: listener of " << event << " failed\n";
    }
  }
  // Parsed once for all pages. Text that is not valid JSON, such as "{x", reaches host handlers as
  // it stands and pages as null.
  const json payload = json::parse(payload_text, nullptr, false);
  for (const auto& [id, page_listens] : windows) {
    if (page_listens) {
      deliver(id, json{{"kind", bridge::kind_event},
                       {"event", event},
                       {"payload", payload.is_discarded() ? json(nullptr) : payload}});
    }
  }
}

// The backend's result is dropped, so no caller learns whether the message arrived.
void App::deliver(WindowId window, const json& envelope) {
  (void)m_backend->deliver_to_page(window, json_text(envelope));
}

// Page bridge ---------------------------------------------------------------

void App::handle_page_message(WindowId window, std::string_view message) {
  // Invalid JSON becomes a discarded value, which is not an object and is ignored.
  const json envelope = json::parse(message, nullptr, false);
  if (!envelope.is_object() || envelope.value("kind", "") != bridge::kind_invoke) {
    return;
  }
  const auto id_it = envelope.find("id");
  const auto cmd_it = envelope.find("cmd");
  // Without a usable id there is nothing to address a reply to, so such messages are dropped
  // silently. An id of -1 or 1.5 is not an unsigned number and is dropped too.
  if (id_it == envelope.end() || !id_it->is_number_unsigned() || cmd_it == envelope.end() ||
      !cmd_it->is_string()) {
    return;
  }
  auto handle = get_window(window);
  if (!handle) {
    return;
  }
  Invocation call{cmd_it->get<std::string>(), json::object(), *handle,
                  Responder(weak_from_this(), window, id_it->get<std::uint64_t>())};
  // Missing or null arguments leave the empty object set above, so code serving the call can
  // always treat args as an object.
  if (const auto args_it = envelope.find("args"); args_it != envelope.end() && !args_it->is_null()) {
    if (!args_it->is_object()) {
      call.responder.reject("invalid args for command " + call.command + ": expected an object");
      return;
    }
    call.args = *args_it;
  }

  // The access check reads the calling web view's URL now, on the UI thread.
  const auto page_text = m_backend->url(window);
  std::optional<url::Url> page_url;
  if (page_text) {
    page_url = url::Url::parse(*page_text);
  }
  // The request only borrows the command text and the parsed URL, so both must live until the last
  // check. A page URL that is missing or does not parse is passed as null, which check_access
  // refuses.
  AccessRequest request{call.command, handle->label(), page_url ? &*page_url : nullptr, std::nullopt};
  // Declared outside the branch because the request keeps a view of it, which the check after the
  // branch still reads.
  std::string open_url;
  if (call.command == operations::open_url) {
    const auto it = call.args.find("url");
    if (it == call.args.end() || !it->is_string()) {
      call.responder.reject("invalid args `url` for command " + call.command + ": expected a string");
      return;
    }
    // The scope is matched against, and the desktop handed, our own
    // serialization of the URL, never the page's raw text.
    auto parsed = url::Url::parse(it->get<std::string>());
    // Text that does not parse is kept as it came, for the refusal message only; that path never
    // reaches serve_call.
    open_url = parsed ? parsed->href() : it->get<std::string>();
    request.open_url = open_url;
    call.args["url"] = open_url;
    if (!parsed) {
      // Still checked first, so that a page without the grant learns nothing more.
      auto allowed = check_access(m_settings.capability, request);
      call.responder.reject(allowed ? "Not allowed to open url " + open_url : allowed.error());
      return;
    }
  }
  if (auto allowed = check_access(m_settings.capability, request); !allowed) {
    call.responder.reject(allowed.error());
    return;
  }
  serve_call(call);
}

void App::serve_call(const Invocation& call) {
  try {
    // The first to return true has taken the call and ends the search, so a service cannot replace
    // a built-in operation, nor the command handler a service's. Taking a call does not mean it is
    // answered yet, as the Responder may be settled later.
    if (serve_event_operation(call) || serve_builtin_operation(call)) {
      return;
    }
    for (const auto& service : m_parts.services) {
      if (service->serve(shared_from_this(), call)) {
        return;
      }
    }
    if (m_parts.command_handler && m_parts.command_handler(shared_from_this(), call)) {
      return;
    }
    call.responder.reject("command " + call.command + " not found");
  } catch (const std::exception& e) {
    // If the code that threw had already answered, the settled flag turns this into a no-op.
    call.responder.reject(e.what());
  }
}

// Returns true once the call is dealt with, also when it was rejected. False passes it on to the
// next candidate.
bool App::serve_event_operation(const Invocation& call) {
  const auto& cmd = call.command;
  if (!cmd.starts_with("event.")) {
    return false;
  }
  // Rejects the call itself when the argument is missing or not a string, so on an empty result
  // the code below only has to return true.
  const auto string_arg = [&](const char* key) -> std::optional<std::string> {
    const auto it = call.args.find(key);
    if (it == call.args.end() || !it->is_string()) {
      call.responder.reject(std::string("invalid args `") + key + "` for command " + cmd + ": expected a string");
      return std::nullopt;
    }
    return it->get<std::string>();
  };
  // The name is required for every operation with this prefix, event_unlisten included, although
  // that one removes by id.
  auto event = string_arg("event");
  if (!event) {
    return true;
  }
  if (!is_name_text(*event)) {
    call.responder.reject("invalid event name: " + *event);
    return true;
  }
  if (cmd == operations::event_emit || cmd == operations::event_emit_to) {
    std::optional<std::string> target;
    if (cmd == operations::event_emit_to) {
      target = string_arg("target");
      if (!target) {
        return true;
      }
    }
    // A page sends its payload as JSON text inside a string, not as a bare value: the string
    // "[1,2]" reaches listening pages as an array. Left out or null, it becomes the text "null".
    std::string payload = "null";
    if (const auto it = call.args.find("payload"); it != call.args.end() && !it->is_null()) {
      if (!it->is_string()) {
        call.responder.reject("invalid args `payload` for command " + cmd + ": expected a string");
        return true;
      }
      payload = it->get<std::string>();
    }
    // A call handled on the UI thread runs the host handlers here, before the page gets its
    // answer.
    dispatch_event(std::move(target), std::move(*event), std::move(payload));
    call.responder.resolve(nullptr);
    return true;
  }
  if (cmd == operations::event_listen) {
    // Page and host listeners draw ids from the same counter, so no id stands for both.
    const ListenerId id = m_next_listener++;
    std::lock_guard lock(m_windows_mutex);
    if (auto it = m_windows.find(call.window.id()); it != m_windows.end()) {
      // Only the name is stored, for dispatch_event to compare. The entry lasts until
      // event_unlisten, the next page load or the end of the window.
      it->second.page_listeners.emplace(id, *event);
    }
    call.responder.resolve(id);
    return true;
  }
  if (cmd == operations::event_unlisten) {
    const auto it = call.args.find("id");
    if (it == call.args.end() || !it->is_number_unsigned()) {
      call.responder.reject("invalid args `id` for command " + cmd + ": expected an unsigned integer");
      return true;
    }
    std::lock_guard lock(m_windows_mutex);
    if (auto w = m_windows.find(call.window.id()); w != m_windows.end()) {
      // Only the calling window's record is touched, so a page cannot remove listeners of another
      // window or of the host. An unknown id changes nothing and is still answered with success.
      w->second.page_listeners.erase(it->get<std::uint64_t>());
    }
    call.responder.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace shellkit
