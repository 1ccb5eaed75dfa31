#include "shellkit/gtk/gtk_backend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <map>

#include "shellkit/gtk/desktop/gtk_application_bus.h"
#include "shellkit/gtk/desktop/gtk_badge.h"
#include "shellkit/gtk/desktop/gtk_color_scheme.h"
#include "shellkit/gtk/desktop/gtk_desktop_files.h"
#include "shellkit/gtk/desktop/gtk_displays.h"
#include "shellkit/gtk/desktop/gtk_identity.h"
#include "shellkit/gtk/desktop/gtk_image_decoder.h"
#include "shellkit/gtk/desktop/gtk_network.h"
#include "shellkit/gtk/desktop/gtk_notification_server.h"
#include "shellkit/gtk/desktop/gtk_resume_watch.h"
#include "shellkit/gtk/desktop/gtk_tray.h"
#include "shellkit/gtk/gtk_assets.h"
#include "shellkit/gtk/gtk_gl_probe.h"
#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/gtk_handles.h"
#include "shellkit/gtk/gtk_web_extension.h"
#include "shellkit/gtk/gtk_website_data.h"
#include "shellkit/gtk/window/gtk_downloads.h"
#include "shellkit/gtk/window/gtk_menu.h"
#include "shellkit/gtk/window/gtk_spell_checking.h"
#include "shellkit/gtk/window/gtk_window.h"
#include "shellkit/support/once_signal.h"
#include "shellkit/support/startup_trace.h"

namespace shellkit::gtk {

namespace {

// Shared by the backend and every job it posted: a job that runs after the
// loop was told to end is dropped.
struct LoopState {
  std::atomic<bool> ended{false};
};

struct PostedJob {
  std::shared_ptr<LoopState> loop;
  std::function<void()> work;
};

gboolean run_posted_job(gpointer data) {
  auto* job = static_cast<PostedJob*>(data);
  if (!job->loop->ended.load()) {
    guarded("posted job", job->work);
  }
  return G_SOURCE_REMOVE;
}

void free_posted_job(gpointer data) { delete static_cast<PostedJob*>(data); }

const char* editing_command(PredefinedItem item) {
  switch (item) {
    case PredefinedItem::undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case PredefinedItem::redo: return WEBKIT_EDITING_COMMAND_REDO;
    case PredefinedItem::cut: return WEBKIT_EDITING_COMMAND_CUT;
    case PredefinedItem::copy: return WEBKIT_EDITING_COMMAND_COPY;
    case PredefinedItem::paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case PredefinedItem::select_all: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default: return nullptr;
  }
}

class GtkBackend final : public Backend {
 public:
  GtkBackend(const Settings& settings, const GtkBackendOptions& options, std::unique_ptr<CompositingChoice> compositing)
      : m_compositing(std::move(compositing)),
        m_app(adopt(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE))),
        m_context(make_web_context(settings.identifier)),
        m_assets(AssetServer::register_on(m_context.get(), settings.local_scheme)),
        m_badge(settings.identifier),
        m_desktop_id(settings.identifier),
        m_application_name(settings.product_name),
        m_debug{options.web_console, options.context_menu_trace, options.find_trace},
        m_mock_capture_devices(options.mock_capture_devices),
        m_downloads(
            m_context.get(), [this] { return m_events; },
            [this](WebKitWebView* view) -> std::optional<DownloadWindow> {
              for (const auto& [id, window] : m_windows) {
                if (window->web_view() == view) {
                  NativeWindow* native = window.get();
                  return DownloadWindow{
                      id, window->document_uri(), window->download_bar(),
                      [native](std::string_view uri) { return native->take_download_gesture(uri); },
                      [native](WebKitDownload* download) { return native->take_menu_download(download); }};
                }
              }
              return std::nullopt;
            }) {
    // The bridge lives in the extension: every window needs it, with a rule or without.
    m_extension = install_web_extension(m_context.get());
  }

  ~GtkBackend() override {
    m_loop->ended = true;
    m_menus.clear();
    // Windows go without reporting: the framework is going away too.
    m_windows.clear();
    m_assets->clear();
  }

  void attach(BackendEvents* events) override { m_events = events; }

  std::shared_ptr<NotificationServer> notification_server() override {
    // Connected at first use, not at start: the bus is not on the first window's way.
    if (!m_notifications) {
      m_notifications = make_notification_server(m_desktop_id, m_application_name);
    }
    return m_notifications;
  }

  std::shared_ptr<TrayHost> tray_host() override {
    if (!m_tray) {
      // A predefined item of a tray menu acts as it does in the menu bar.
      m_tray = make_tray_host(m_desktop_id, [this](const MenuItem& item) { on_menu_item(item); });
    }
    return m_tray;
  }

  std::shared_ptr<TrayHost> app_tray_host() override {
    if (!m_app_tray) {
      // Hosts that know an item by its connection and object path
      // (xfce4-panel) would take the program's icon and a page's for one.
      m_app_tray = make_tray_host(
          m_desktop_id, [this](const MenuItem& item) { on_menu_item(item); }, TrayConnection::own);
    }
    return m_app_tray;
  }

  std::shared_ptr<ApplicationBus> application_bus() override {
    if (!m_application_bus && !m_desktop_id.empty()) {
      m_application_bus = make_application_bus(m_desktop_id);
    }
    return m_application_bus;
  }

  void set_asset_resolver(AssetResolver resolver) override { m_assets->set_resolver(std::move(resolver)); }

  void set_navigation_rule(const NavigationRule& rule) override {
    m_rule = rule;
    set_web_extension_rule(m_context.get(), rule);
  }

  int run(std::function<void()> on_ready, std::function<void()> on_exit) override {
    m_on_ready = std::move(on_ready);
    m_activate_signal = SignalConnection(m_app.get(), "activate", G_CALLBACK(on_activate), this);
    // The session ending (or ^C) ends the loop as Quit does, so what the
    // services keep at exit is still saved.
    std::vector<guint> signal_sources;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      signal_sources.push_back(g_unix_signal_add(signal, on_exit_signal, this));
    }
    // No arguments: the command line belongs to the framework, not to GApplication.
    g_application_run(G_APPLICATION(m_app.get()), 0, nullptr);
    for (const guint source : signal_sources) {
      g_source_remove(source);
    }
    m_loop->ended = true;
    m_activate_signal.disconnect();
    if (on_exit) {
      guarded("exit", on_exit);
    }
    return m_exit_status;
  }

  static gboolean on_exit_signal(gpointer self) {
    static_cast<GtkBackend*>(self)->quit(0);
    return G_SOURCE_CONTINUE;
  }

  void quit(int status) override {
    m_exit_status = status;
    m_loop->ended = true;
    if (m_held) {
      m_held = false;
      g_application_release(G_APPLICATION(m_app.get()));
    }
    g_application_quit(G_APPLICATION(m_app.get()));
  }

  void post(std::function<void()> job) override {
    // g_idle_add_full is safe from any thread; equal-priority sources run in the order added.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_job, new PostedJob{m_loop, std::move(job)}, free_posted_job);
  }

  void post_when_idle(std::function<void()> job) override {
    // The engine hands a flood of page messages over in batches that
    // default-priority jobs run between; at the lowest idle priority the job
    // runs once they are all dispatched (and after the toolkit's drawing).
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_posted_job, new PostedJob{m_loop, std::move(job)}, free_posted_job);
  }

  void post_after(std::chrono::milliseconds delay, std::function<void()> job) override {
    add_timeout(delay, std::move(job));
  }

  std::uint64_t post_after_cancellable(std::chrono::milliseconds delay, std::function<void()> job) override {
    const std::uint64_t id = ++m_last_timer;
    // The job forgets its source as it runs (GLib removes it then), so a
    // later cancel_timer finds nothing to remove. Posted jobs are dropped
    // once the loop ended, before the backend goes.
    m_timers.emplace(id, add_timeout(delay, [this, id, job = std::move(job)] {
                       m_timers.erase(id);
                       job();
                     }));
    return id;
  }

  // Any thread. The GLib source that runs the job after delay.
  guint add_timeout(std::chrono::milliseconds delay, std::function<void()> job) {
    const auto milliseconds = static_cast<guint>(
        std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, std::numeric_limits<guint>::max()));
    return g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run_posted_job, new PostedJob{m_loop, std::move(job)},
                              free_posted_job);
  }

  void cancel_timer(std::uint64_t id) override {
    if (const auto found = m_timers.find(id); found != m_timers.end()) {
      g_source_remove(found->second);
      m_timers.erase(found);
    }
  }

  // GLib's monotonic clock, the one its timeouts count on.
  std::chrono::nanoseconds now() const override { return std::chrono::microseconds(g_get_monotonic_time()); }

  Result<std::weak_ptr<BackendWindow>> create_window(WindowId window, const WindowSpec& blueprint) override {
    if (m_events == nullptr) {
      return std::unexpected("the backend has no event receiver attached");
    }
    if (m_windows.contains(window)) {
      return std::unexpected("a window with this id exists");
    }
    if (!m_extension) {
      return std::unexpected(m_extension.error());  // no window without the engine's half of its bridge and rule
    }
    auto native = std::make_shared<NativeWindow>(
        m_app.get(), m_context.get(), m_compositing->get(), window, blueprint, *m_events, m_rule,
        [this](WindowId gone) { m_windows.erase(gone); },
        WindowEnvironment{m_texts, m_find_texts, m_menus, m_mock_capture_devices, m_debug, [this] { m_typing.start(); },
                          [this] {
                            // The scheme right after the first page request:
                            // the web process starts meanwhile, and the page,
                            // the window's widgets and everything drawn after
                            // this take it (the page is not drawn before its
                            // process is up, so never in another scheme).
                            color_scheme();
                            // Once, before the first window is shown (GTK would
                            // give it a generic icon for good), but after its
                            // page request: reading the icons sets up the
                            // image loaders, tens of milliseconds at a cold
                            // start, while the web process starts meanwhile.
                            if (!m_window_icons_set && !m_desktop_id.empty()) {
                              m_window_icons_set = true;
                              set_window_icons(m_desktop_id);
                            }
                          },
                          [this](WebKitContextMenu* menu) {
                            gtk::add_spelling_menu(menu, m_context.get(), m_texts.spelling_languages,
                                                   installed_dictionaries(), m_spelling_chosen);
                          }});
    native->application_menu_changed();
    m_windows.emplace(window, native);
    return native;
  }

  bool places_windows() const override { return display_places_windows(); }

  Result<std::vector<Display>> displays() override { return list_displays(); }
  Result<std::optional<Display>> primary_display() override { return gtk::primary_display(); }
  Result<Position> cursor_position() override { return gtk::cursor_position(); }
  Result<Theme> theme() override { return color_scheme().theme(); }
  NetworkState network_state() override { return gtk::network_state(); }

  Status set_menu(const Menu& menu) override {
    if (auto set = m_menus.set_application_bar(menu); !set) {
      return set;
    }
    for (const auto& [id, window] : m_windows) {
      window->application_menu_changed();
    }
    return {};
  }

  Result<RgbaImage> decode_image(const std::vector<std::uint8_t>& bytes) override { return gtk::decode_image(bytes); }

  Status set_find_bar_texts(const FindBarTexts& texts) override {
    m_find_texts = texts;
    for (const auto& [id, window] : m_windows) {
      window->set_find_bar_texts(texts);
    }
    return {};
  }

  Result<std::vector<std::string>> set_spell_checking(const std::vector<std::string>& languages) override {
    return gtk::set_spell_checking(m_context.get(), languages);
  }

  void when_typing_starts(std::function<void()> callback) override { m_typing.then(std::move(callback)); }

  std::vector<std::string> installed_dictionaries() override {
    if (!m_dictionaries) {
      m_dictionaries = gtk::installed_dictionaries();  // read once: Enchant loads its providers
    }
    return *m_dictionaries;
  }

  void when_spelling_chosen(std::function<void(const std::string&, bool)> callback) override {
    m_spelling_chosen = std::move(callback);
  }

  Status hide_application() override {
    for (const auto& [id, window] : m_windows) {
      if (window->is_visible().value_or(false)) {
        m_hidden_by_application.push_back(id);
      }
      (void)window->hide();
    }
    return {};
  }

  Status show_application() override {
    for (const WindowId id : std::exchange(m_hidden_by_application, {})) {
      if (const auto it = m_windows.find(id); it != m_windows.end()) {
        (void)it->second->show();
      }
    }
    return {};
  }

  Status open_external(const std::string& url) override {
    GError* raw_error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) {
      GErrorPtr error(raw_error);
      return std::unexpected(error ? std::string(error->message) : "no application opens this address");
    }
    return {};
  }

  Status set_badge_count(std::optional<std::int64_t> count) override {
    m_badge.set(count);
    return {};
  }

  Result<std::filesystem::path> download_folder() override { return desktop_download_folder(); }

  // Windows keep a reference to these texts: rows and questions made from
  // now on use the new ones.
  void set_ui_texts(const UiTexts& texts) override { m_texts = texts; }

 private:
  // The desktop's colour scheme, followed from the first time it is needed:
  // the first page request, a question before it, or the end of start-up
  // for a program that opens no window then.
  ColorScheme& color_scheme() {
    if (!m_color_scheme) {
      m_color_scheme = ColorScheme::follow();
      startup_trace::mark("color-scheme");
    }
    return *m_color_scheme;
  }

  // The window the menu's window and editing items act on: the one the user
  // used last.
  NativeWindow* active_window() const {
    GtkWindow* active = gtk_application_get_active_window(m_app.get());
    for (const auto& [id, window] : m_windows) {
      if (window->gtk_window() == active) {
        return window.get();
      }
    }
    return nullptr;
  }

  void on_menu_item(const MenuItem& item) {
    // Items of the application's own: text and check items; the rest are
    // the desktop's predefined actions.
    if (item.kind == MenuItem::Kind::text || item.kind == MenuItem::Kind::check) {
      if (m_events != nullptr) {
        m_events->on_menu_item(item.id);
      }
      return;
    }
    switch (item.predefined) {
      case PredefinedItem::about: show_about(item.about.value_or(AboutData{})); return;
      case PredefinedItem::hide: (void)hide_application(); return;
      case PredefinedItem::quit: quit(m_exit_status); return;
      case PredefinedItem::minimize:
        if (NativeWindow* window = active_window()) {
          (void)window->minimize();
        }
        return;
      default:
        if (NativeWindow* window = active_window(); window != nullptr && editing_command(item.predefined)) {
          window->execute_editing_command(editing_command(item.predefined));
        }
        return;
    }
  }

  void show_about(const AboutData& about) {
    GtkWidget* dialog = gtk_about_dialog_new();
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), about.name.c_str());
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), about.version.c_str());
    // Name and version only: a blank logo, rather than the desktop's "missing image".
    GObjectPtr<GdkPixbuf> blank = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1, 1));
    gdk_pixbuf_fill(blank.get(), 0);
    gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), blank.get());
    if (NativeWindow* parent = active_window()) {
      gtk_window_set_transient_for(GTK_WINDOW(dialog), parent->gtk_window());
      gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
  }

  static void on_activate(GApplication*, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    if (!self->m_held) {
      // Windows come and go (and hide); only quit() ends the loop.
      self->m_held = true;
      g_application_hold(G_APPLICATION(self->m_app.get()));
    }
    if (auto ready = std::exchange(self->m_on_ready, nullptr)) {
      guarded("start-up", ready);
    }
    self->color_scheme();  // made with the first window's page request when there is one
    // In the same turn as that request, after it: nothing can have slept
    // and woken in between.
    if (!self->m_resume) {
      self->m_resume = ResumeWatch::start([self] {
        if (self->m_events != nullptr) {
          self->m_events->on_resumed();
        }
      });
    }
  }

  BackendEvents* m_events = nullptr;
  std::unique_ptr<CompositingChoice> m_compositing;
  GObjectPtr<GtkApplication> m_app;
  GObjectPtr<WebKitWebContext> m_context;
  std::optional<std::vector<std::string>> m_dictionaries;
  std::function<void(const std::string&, bool)> m_spelling_chosen;
  OnceSignal m_typing;
  std::shared_ptr<AssetServer> m_assets;
  std::optional<NavigationRule> m_rule;
  std::vector<WindowId> m_hidden_by_application;  // by the menu's Hide
  Status m_extension;                             // the web engine's extension's installation
  std::shared_ptr<LoopState> m_loop = std::make_shared<LoopState>();
  std::map<std::uint64_t, guint> m_timers;  // cancellable timers not run yet, by id
  std::uint64_t m_last_timer = 0;
  std::map<WindowId, std::shared_ptr<NativeWindow>> m_windows;  // the only owners
  // The application's bar and pop-up; every window's items act as the application's.
  ApplicationMenus m_menus{m_app.get(), [this](const MenuItem& item) { on_menu_item(item); }};
  FindBarTexts m_find_texts;
  LauncherBadge m_badge;
  std::shared_ptr<ColorScheme> m_color_scheme;  // color_scheme(), made when first needed
  std::shared_ptr<ResumeWatch> m_resume;
  std::string m_desktop_id;
  std::string m_application_name;
  WindowDebugAids m_debug;
  std::shared_ptr<NotificationServer> m_notifications;
  std::shared_ptr<ApplicationBus> m_application_bus;
  std::shared_ptr<TrayHost> m_tray;
  std::shared_ptr<TrayHost> m_app_tray;
  UiTexts m_texts;
  bool m_mock_capture_devices = false;
  Downloads m_downloads;
  std::function<void()> m_on_ready;
  SignalConnection m_activate_signal;
  bool m_held = false;
  bool m_window_icons_set = false;
  int m_exit_status = 0;
};

}  // namespace

std::expected<std::unique_ptr<Backend>, std::string> make_backend(const Settings& settings,
                                                                  const GtkBackendOptions& options) {
  if (!settings.identifier.empty()) {
    g_set_prgname(settings.identifier.c_str());
  }
  // Decided while the toolkit starts; the first window waits for it.
  auto compositing = std::make_unique<CompositingChoice>(options.compositing);
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected("cannot open the display");
  }
  startup_trace::mark("toolkit-up");
  if (!settings.identifier.empty()) {
    // Both halves of the window class are the desktop file's name (GDK would
    // capitalise the class), so docks match windows to the entry's
    // StartupWMClass; the entry's icon, by the same name, becomes the windows'.
    gdk_set_program_class(settings.identifier.c_str());
    add_program_icons();  // the windows' icons are read with the first window
  }
  set_application_name(settings.product_name);
  return std::make_unique<GtkBackend>(settings, options, std::move(compositing));
}

}  // namespace shellkit::gtk
