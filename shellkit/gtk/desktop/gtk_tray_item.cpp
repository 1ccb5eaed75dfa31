#include "shellkit/gtk/desktop/gtk_tray_item.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "shellkit/gtk/desktop/gtk_identity.h"
#include "shellkit/gtk/desktop/gtk_tray_interfaces.h"
#include "shellkit/gtk/desktop/gtk_tray_pictures.h"
#include "shellkit/gtk/gtk_guard.h"

namespace shellkit::gtk {

namespace {

constexpr char watcher_name[] = "org.kde.StatusNotifierWatcher";
constexpr char watcher_path[] = "/StatusNotifierWatcher";
constexpr char item_interface[] = "org.kde.StatusNotifierItem";
constexpr char menu_interface[] = "com.canonical.dbusmenu";

// Whether icon files may be written in folder: the page's operations made
// it (only under the shell's own folders); here it must still be the
// user's own directory, looked at without following a link.
bool usable_folder(const std::filesystem::path& folder) {
  if (folder.empty()) {
    return false;
  }
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// The panel sizes the application's own icon is served at.
constexpr std::array<int, 5> application_icon_sizes = {16, 24, 32, 48, 64};

const char* status_of(const TrayIcon& icon) {
  if (!icon.visible) {
    return "Passive";
  }
  return icon.needs_attention ? "NeedsAttention" : "Active";
}

using WeakItem = std::weak_ptr<TrayItem>;

void free_weak(gpointer data) { delete static_cast<WeakItem*>(data); }

GVariant* on_menu_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError** error,
                      gpointer data) {
  return guarded_or<GVariant*>("a tray menu's property", nullptr, [&]() -> GVariant* {
    GVariant* value = nullptr;
    if (auto self = static_cast<WeakItem*>(data)->lock()) {
      value = self->menu().property(property);
    }
    if (value == nullptr) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    }
    return value;
  });
}

void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                  GDBusMethodInvocation* invocation, gpointer data) {
  auto self = static_cast<WeakItem*>(data)->lock();
  if (!self) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "gone");
    return;
  }
  bool answered = false;
  guarded("a tray menu's method", [&] {
    self->menu().call(method, parameters, invocation);
    answered = true;
  });
  if (!answered) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "failed");
  }
}

}  // namespace

TrayItem::TrayItem(TrayIconId id, std::string desktop_id, GDBusConnection* bus, Handlers handlers)
    : m_id(id),
      m_desktop_id(std::move(desktop_id)),
      m_name("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(id)),
      m_menu_path("/MenuBar/" + std::to_string(id)),
      m_bus(retain(bus)),
      m_handlers(std::move(handlers)),
      m_cancel(g_cancellable_new()),
      m_menu(TrayMenu::Handlers{[this](const std::string& item_id) {
                                  const auto chosen = m_handlers.chosen;  // the page may remove the icon
                                  chosen(item_id);
                                },
                                [this](const MenuItem& item) {
                                  const auto predefined =
                                      m_handlers.predefined;  // quitting or hiding may remove the icon
                                  predefined(item);
                                },
                                [this](const char* signal, GVariant* parameters) {
                                  emit(m_menu_path.c_str(), menu_interface, signal, parameters);
                                }}) {}

TrayItem::~TrayItem() {
  g_cancellable_cancel(m_cancel.get());
  if (m_menu_registration != 0) {
    g_dbus_connection_unregister_object(m_bus.get(), m_menu_registration);
  }
  // The watcher and the hosts see the icon's name go.
  if (m_owner != 0) {
    g_bus_unown_name(m_owner);
  }
  if (!m_icon_file.empty()) {
    std::error_code ignored;
    std::filesystem::remove(m_icon_file, ignored);
  }
}

void TrayItem::start(const TrayIcon& icon, TrayHost::Done done) {
  m_starting = std::move(done);
  set_icon(icon);
  write_icon_file();
  static const GDBusInterfaceVTable menu_vtable = {on_menu_call, on_menu_get, nullptr, {}};
  GError* raw = nullptr;
  m_menu_registration =
      g_dbus_connection_register_object(m_bus.get(), m_menu_path.c_str(), interface_info(interfaces::dbusmenu),
                                        &menu_vtable, new WeakItem(weak_from_this()), free_weak, &raw);
  GErrorPtr error(raw);
  if (m_menu_registration == 0) {
    finish_start(std::unexpected("cannot serve the tray icon's menu on the session bus: " +
                                 std::string(error ? error->message : "")));
    return;
  }
  m_owner = g_bus_own_name_on_connection(m_bus.get(), m_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                         on_name_acquired, on_name_lost, new WeakItem(weak_from_this()), free_weak);
}

void TrayItem::on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
  guarded("a tray icon's name", [&] {
    auto self = static_cast<WeakItem*>(data)->lock();
    if (!self || !self->m_starting) {
      return;
    }
    self->register_with_watcher([weak = self->weak_from_this()](std::expected<void, std::string> registered) {
      if (auto item = weak.lock()) {
        item->finish_start(std::move(registered));
      }
    });
  });
}

void TrayItem::on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  guarded("a tray icon's name", [&] {
    if (auto self = static_cast<WeakItem*>(data)->lock()) {
      self->finish_start(std::unexpected("the tray icon's name " + self->m_name + " is taken on the session bus"));
    }
  });
}

void TrayItem::finish_start(std::expected<void, std::string> started) {
  if (!m_starting) {
    return;
  }
  const auto done = std::exchange(m_starting, std::nullopt);
  (*done)(std::move(started));  // may remove this icon
}

void TrayItem::set_icon(const TrayIcon& icon) {
  m_icon = icon;
  m_has_menu = icon.menu.has_value();
  m_icon.menu.reset();
  m_menu.show(icon.menu);
}

struct Registering {
  TrayHost::Done done;
};

void TrayItem::register_with_watcher(TrayHost::Done done) {
  g_dbus_connection_call(
      m_bus.get(), watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
      g_variant_new("(s)", m_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, m_cancel.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Registering> call(static_cast<Registering*>(data));
        GError* raw = nullptr;
        GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        GErrorPtr error(raw);
        guarded("a tray icon's registration", [&] {
          if (reply) {
            call->done({});
          } else if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                     g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
            call->done(std::unexpected(std::string(no_tray_host_error)));
          } else {
            call->done(std::unexpected("the desktop's tray refused the icon: " +
                                       std::string(error ? error->message : "no answer")));
          }
        });
      },
      new Registering{std::move(done)});
}

void TrayItem::emit(const char* path, const char* interface, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(m_bus.get(), nullptr, path, interface, signal, parameters, nullptr);
}

void TrayItem::show(const TrayIcon& icon) {
  const TrayIcon old = m_icon;
  set_icon(icon);
  if (old.picture != m_icon.picture || old.icon_folder != m_icon.icon_folder) {
    write_icon_file();
    emit(tray_item_path, item_interface, "NewIcon");
  }
  if (old.title != m_icon.title) {
    emit(tray_item_path, item_interface, "NewTitle");
  }
  if (old.tooltip != m_icon.tooltip) {
    emit(tray_item_path, item_interface, "NewToolTip");
  }
  if (old.application_icon != m_icon.application_icon) {
    emit(tray_item_path, item_interface, "NewIcon");
  }
  if (old.needs_attention != m_icon.needs_attention) {
    emit(tray_item_path, item_interface, "NewAttentionIcon");
  }
  if (std::string_view(status_of(old)) != status_of(m_icon)) {
    emit(tray_item_path, item_interface, "NewStatus", g_variant_new("(s)", status_of(m_icon)));
  }
  // ItemIsMenu and Menu have no signal of their own: the standard one.
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  for (const char* name : {"Title", "Status", "ItemIsMenu", "Menu"}) {
    g_variant_builder_add(&changed, "{sv}", name, property(name));
  }
  emit(tray_item_path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
       g_variant_new("(sa{sv}as)", item_interface, &changed, nullptr));
}

void TrayItem::write_icon_file() {
  if (!m_icon_file.empty()) {
    std::error_code ignored;
    std::filesystem::remove(m_icon_file, ignored);
    m_icon_file.clear();
  }
  if (!m_icon.picture || !usable_folder(m_icon.icon_folder)) {
    return;
  }
  const auto png = png_bytes(*m_icon.picture);
  // Hosts that look IconName up in the icon theme (Plasma, GNOME's
  // AppIndicator extension, lxqt-panel) fall back, when the exact name is
  // not found first, to the name without its last "-part", and so on: a
  // name beginning with the desktop id ended at the application's own icon.
  // This one has no "-" and no installed icon's name in it, so the only
  // icon it can find is this file in IconThemePath.
  const std::filesystem::path file = m_icon.icon_folder / tray_picture_name(::getpid(), m_id, ++m_icon_serial);
  GError* raw = nullptr;
  if (!png.empty() &&
      g_file_set_contents(file.c_str(), reinterpret_cast<const gchar*>(png.data()), gssize(png.size()), &raw)) {
    m_icon_file = file;
  }
  GErrorPtr error(raw);
}

GVariant* TrayItem::property(std::string_view name) const {
  const bool has_menu = m_has_menu;
  if (name == "Category") {
    return g_variant_new_string("ApplicationStatus");
  }
  if (name == "Id") {
    return g_variant_new_string(m_desktop_id.c_str());
  }
  if (name == "Title") {
    return g_variant_new_string(m_icon.title.c_str());
  }
  if (name == "Status") {
    return g_variant_new_string(status_of(m_icon));
  }
  if (name == "WindowId") {
    return g_variant_new_int32(0);
  }
  const bool own_icon = m_icon.application_icon && !m_icon.picture;
  if (name == "IconName") {
    if (own_icon) {
      return g_variant_new_string(m_desktop_id.c_str());
    }
    return g_variant_new_string(m_icon_file.empty() ? "" : m_icon_file.stem().c_str());
  }
  if (name == "IconThemePath") {
    if (own_icon) {
      const auto& folder = program_icon_folder();
      return g_variant_new_string(folder ? folder->c_str() : "");
    }
    return g_variant_new_string(m_icon_file.empty() ? "" : m_icon_file.parent_path().c_str());
  }
  if (name == "IconPixmap") {
    return own_icon ? pixmaps(application_icons(), false) : pixmaps(m_icon.picture);
  }
  if (name == "AttentionIconPixmap") {
    return own_icon && m_icon.needs_attention ? pixmaps(application_icons(), true) : pixmaps(std::nullopt);
  }
  if (name == "OverlayIconPixmap") {
    return pixmaps(std::nullopt);
  }
  if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", pixmaps(std::nullopt), m_icon.tooltip.c_str(), "");
  }
  if (name == "ItemIsMenu") {
    return g_variant_new_boolean(has_menu && m_icon.menu_on_left_click);
  }
  if (name == "Menu") {
    return g_variant_new_object_path(has_menu ? m_menu_path.c_str() : "/");
  }
  return nullptr;
}

const std::vector<GObjectPtr<GdkPixbuf>>& TrayItem::application_icons() const {
  if (!m_application_icons) {
    m_application_icons = gtk::application_icons(m_desktop_id, application_icon_sizes);
  }
  return *m_application_icons;
}

std::string tray_picture_name(long pid, TrayIconId id, unsigned serial) {
  return "kestrune_tray_" + std::to_string(pid) + "_" + std::to_string(id) + "_" + std::to_string(serial) + ".png";
}

void TrayItem::call(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  g_dbus_method_invocation_return_value(invocation, nullptr);
  TrayClick click;
  if (method == "Activate") {
    click.button = TrayClick::Button::left;
  } else if (method == "SecondaryActivate") {
    click.button = TrayClick::Button::middle;
  } else if (method == "ContextMenu") {
    click.button = TrayClick::Button::right;
  } else {
    return;  // Scroll: nothing to do
  }
  g_variant_get(parameters, "(ii)", &click.x, &click.y);
  const auto clicked = m_handlers.clicked;  // the page may remove the icon
  clicked(click);
}

}  // namespace shellkit::gtk
