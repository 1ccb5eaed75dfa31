#include "shellkit/gtk/desktop/gtk_tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/gtk_handles.h"
#include "shellkit/support/private_folder.h"

namespace shellkit::gtk {

namespace {

constexpr char watcher_name[] = "org.kde.StatusNotifierWatcher";
constexpr char watcher_path[] = "/StatusNotifierWatcher";
constexpr char item_path[] = "/StatusNotifierItem";
constexpr char item_interface[] = "org.kde.StatusNotifierItem";
constexpr char menu_path[] = "/MenuBar";
constexpr char menu_interface[] = "com.canonical.dbusmenu";
constexpr std::array<int, 6> panel_sizes = {16, 22, 24, 32, 48, 64};

constexpr char item_xml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

constexpr char menu_xml[] = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

struct NodeInfo {
  NodeInfo() {
    GError* raw = nullptr;
    item = g_dbus_node_info_new_for_xml(item_xml, &raw);
    GErrorPtr item_error(raw);
    raw = nullptr;
    menu = g_dbus_node_info_new_for_xml(menu_xml, &raw);
    GErrorPtr menu_error(raw);
  }
  GDBusNodeInfo* item = nullptr;
  GDBusNodeInfo* menu = nullptr;
};

const NodeInfo& node_info() {
  static const NodeInfo info;  // kept for the life of the program
  return info;
}

GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image) {
  auto* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                                         int(image.height), int(image.width) * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// One picture as StatusNotifierItem pixmaps: (width, height, ARGB32 big-endian).
void add_pixmap(GVariantBuilder* builder, GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<guchar> argb;
  argb.reserve(std::size_t(width) * std::size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + std::ptrdiff_t(y) * stride + std::ptrdiff_t(x) * channels;
      argb.push_back(channels == 4 ? p[3] : 255);
      argb.push_back(p[0]);
      argb.push_back(p[1]);
      argb.push_back(p[2]);
    }
  }
  g_variant_builder_add(builder, "(ii@ay)", width, height,
                        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
}

GVariant* pixmaps(const std::optional<RgbaImage>& picture) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (picture && !picture->rgba.empty()) {
    const auto original = to_pixbuf(*picture);
    add_pixmap(&builder, original.get());
    const int longest = int(std::max(picture->width, picture->height));
    for (const int size : panel_sizes) {
      if (size >= longest) {
        break;
      }
      const int w = std::max(1, int(picture->width) * size / longest);
      const int h = std::max(1, int(picture->height) * size / longest);
      GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(original.get(), w, h, GDK_INTERP_BILINEAR));
      if (scaled) {
        add_pixmap(&builder, scaled.get());
      }
    }
  }
  return g_variant_builder_end(&builder);
}

std::vector<guchar> png_bytes(const RgbaImage& image) {
  gchar* buffer = nullptr;
  gsize size = 0;
  const auto pixbuf = to_pixbuf(image);
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr)) {
    return {};
  }
  std::vector<guchar> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

// dbusmenu writes "_" before a label's access key and "__" for an underscore.
std::string menu_label(const MenuItem& item) {
  std::string label;
  for (std::size_t i = 0; i < item.label.size(); ++i) {
    if (item.mnemonic == i) {
      label += '_';
    }
    label += item.label[i] == '_' ? "__" : std::string(1, item.label[i]);
  }
  return label;
}

GVariant* shortcut(const Accelerator& accelerator) {
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  if (accelerator.primary) {
    g_variant_builder_add(&keys, "s", "Control");
  }
  if (accelerator.alt) {
    g_variant_builder_add(&keys, "s", "Alt");
  }
  if (accelerator.shift) {
    g_variant_builder_add(&keys, "s", "Shift");
  }
  const std::string key = accelerator.key == "Plus" ? "plus" : accelerator.key == "Minus" ? "minus" : accelerator.key;
  g_variant_builder_add(&keys, "s", key.c_str());
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&all, g_variant_builder_end(&keys));
  return g_variant_builder_end(&all);
}

// The menu's items numbered as dbusmenu sees them: 0 is the root.
struct Node {
  MenuItem* item = nullptr;  // null for the root
  std::vector<int> children;
};

void number(std::vector<MenuItem>& items, std::vector<Node>& nodes, int parent) {
  for (MenuItem& item : items) {
    const int id = int(nodes.size());
    nodes.push_back(Node{&item, {}});
    nodes[std::size_t(parent)].children.push_back(id);
    if (item.kind == MenuItem::Kind::submenu) {
      number(item.children, nodes, id);
    }
  }
}

GVariant* node_properties(const Node& node) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  if (node.item == nullptr) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
  }
  const MenuItem& item = *node.item;
  if (item.kind == MenuItem::Kind::separator) {
    g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&props);
  }
  g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(menu_label(item).c_str()));
  if (!item.enabled) {
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(FALSE));
  }
  if (item.kind == MenuItem::Kind::check) {
    g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
    g_variant_builder_add(&props, "{sv}", "toggle-state", g_variant_new_int32(item.checked ? 1 : 0));
  }
  if (item.kind == MenuItem::Kind::submenu) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  }
  if (item.accelerator) {
    g_variant_builder_add(&props, "{sv}", "shortcut", shortcut(*item.accelerator));
  }
  if (item.icon) {
    const auto png = png_bytes(*item.icon);
    if (!png.empty()) {
      g_variant_builder_add(&props, "{sv}", "icon-data",
                            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png.data(), png.size(), 1));
    }
  }
  return g_variant_builder_end(&props);
}

GVariant* layout(const std::vector<Node>& nodes, int id, int depth) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (depth != 0) {
    for (const int child : nodes[std::size_t(id)].children) {
      g_variant_builder_add(&children, "v", layout(nodes, child, depth < 0 ? -1 : depth - 1));
    }
  }
  return g_variant_new("(i@a{sv}av)", id, node_properties(nodes[std::size_t(id)]), &children);
}

// Whether icon files may be written in folder: a missing one is made
// owner-only; an existing one must be the user's own directory, and is left
// as it is (a page may name any folder: its modes are not ours to change).
bool usable_folder(const std::filesystem::path& folder) {
  if (folder.empty()) {
    return false;
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    return errno == ENOENT && make_private_folder(folder).has_value();
  }
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

class GtkTray;

// One icon on the bus: its own connection, its two objects and what they show.
class Item : public std::enable_shared_from_this<Item> {
 public:
  Item(TrayIconId id, std::string desktop_id, std::weak_ptr<GtkTray> tray)
      : m_id(id), m_desktop_id(std::move(desktop_id)), m_tray(std::move(tray)), m_cancel(g_cancellable_new()) {}
  ~Item();

  using Done = TrayHost::Done;
  // Connects, serves the objects and registers with the watcher; done once.
  void start(const TrayIcon& icon, Done done);
  void show(const TrayIcon& icon);
  void register_with_watcher(Done done);

 private:
  static void on_connection(GObject*, GAsyncResult* result, gpointer data);
  void connected(GDBusConnection* connection, Done done);
  static void on_call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
  static GVariant* on_get(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                          const gchar* property, GError** error, gpointer data);
  void item_call(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void menu_call(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* item_property(std::string_view name);
  GVariant* menu_property(std::string_view name);
  GVariant* group_properties(GVariant* ids);
  bool clicked(int id);
  void write_icon_file();
  void renumber() {
    m_nodes.assign(1, Node{});
    if (m_icon.menu) {
      number(m_icon.menu->submenus, m_nodes, 0);
    }
  }
  void emit(const char* path, const char* interface, const char* signal, GVariant* parameters = nullptr);

  TrayIconId m_id;
  std::string m_desktop_id;
  std::weak_ptr<GtkTray> m_tray;
  GObjectPtr<GCancellable> m_cancel;
  GObjectPtr<GDBusConnection> m_connection;
  guint m_item_registration = 0;
  guint m_menu_registration = 0;
  TrayIcon m_icon;
  std::vector<Node> m_nodes;
  guint32 m_revision = 1;
  std::filesystem::path m_icon_file;
  unsigned m_icon_serial = 0;
};

class GtkTray final : public TrayHost, public std::enable_shared_from_this<GtkTray> {
 public:
  GtkTray(std::string desktop_id, std::function<void(const MenuItem&)> predefined)
      : m_desktop_id(std::move(desktop_id)), m_predefined(std::move(predefined)) {}
  ~GtkTray() override {
    if (m_watch != 0) {
      g_bus_unwatch_name(m_watch);
    }
  }

  void on_input(ClickHandler clicked, MenuItemHandler chosen) override {
    m_clicked = std::move(clicked);
    m_chosen = std::move(chosen);
  }

  void add(TrayIconId id, const TrayIcon& icon, Done done) override {
    m_waiting.push_back(Waiting{id, icon, std::move(done)});
    if (m_watcher != Watcher::unknown) {
      serve_waiting();
    } else if (!m_connecting) {
      m_connecting = true;
      g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new std::weak_ptr<GtkTray>(weak_from_this()));
    }
  }

  void update(TrayIconId id, const TrayIcon& icon) override {
    if (const auto it = m_items.find(id); it != m_items.end()) {
      it->second->show(icon);
    }
    for (Waiting& waiting : m_waiting) {
      if (waiting.id == id) {
        waiting.icon = icon;
      }
    }
  }

  void remove(TrayIconId id) override {
    m_items.erase(id);
    std::erase_if(m_waiting, [&](const Waiting& waiting) { return waiting.id == id; });
  }

  void clicked(TrayIconId id, const TrayClick& click) {
    if (m_clicked) {
      m_clicked(id, click);
    }
  }
  void chosen(TrayIconId id, const std::string& item) {
    if (m_chosen) {
      m_chosen(id, item);
    }
  }
  void chosen_predefined(const MenuItem& item) {
    if (m_predefined) {
      m_predefined(item);
    }
  }

 private:
  enum class Watcher { unknown, present, absent };
  struct Waiting {
    TrayIconId id;
    TrayIcon icon;
    Done done;
  };

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<GtkTray>> weak(static_cast<std::weak_ptr<GtkTray>*>(data));
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw));
    GErrorPtr error(raw);
    guarded("the tray's bus connection", [&] {
      if (auto self = weak->lock()) {
        self->connected(std::move(bus));
      }
    });
  }

  void connected(GObjectPtr<GDBusConnection> bus) {
    m_connecting = false;
    if (!bus) {
      m_watcher = Watcher::absent;
      serve_waiting();
      m_watcher = Watcher::unknown;  // the next icon tries again
      return;
    }
    m_bus = std::move(bus);
    m_watch = g_bus_watch_name_on_connection(m_bus.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_appeared,
                                             on_vanished, new std::weak_ptr<GtkTray>(weak_from_this()),
                                             [](gpointer data) { delete static_cast<std::weak_ptr<GtkTray>*>(data); });
  }

  static void on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    guarded("the tray's watcher appearing", [&] {
      if (auto self = static_cast<std::weak_ptr<GtkTray>*>(data)->lock()) {
        self->watcher_changed(true);
      }
    });
  }

  static void on_vanished(GDBusConnection*, const gchar*, gpointer data) {
    guarded("the tray's watcher going", [&] {
      if (auto self = static_cast<std::weak_ptr<GtkTray>*>(data)->lock()) {
        self->watcher_changed(false);
      }
    });
  }

  void watcher_changed(bool present) {
    const bool again = m_watcher == Watcher::absent && present;
    m_watcher = present ? Watcher::present : Watcher::absent;
    if (again) {
      // A new tray: everything shown so far is announced to it.
      for (auto& [id, item] : m_items) {
        item->register_with_watcher([id](auto registered) {
          if (!registered) {
            g_warning("shellkit: tray icon %llu not registered again: %s", static_cast<unsigned long long>(id),
                      registered.error().c_str());
          }
        });
      }
    }
    serve_waiting();
  }

  void serve_waiting() {
    auto waiting = std::exchange(m_waiting, {});
    for (Waiting& next : waiting) {
      if (m_watcher != Watcher::present) {
        next.done(std::unexpected(std::string(no_tray_host_error)));
        continue;
      }
      auto item = std::make_shared<Item>(next.id, m_desktop_id, weak_from_this());
      m_items[next.id] = item;
      item->start(next.icon, [weak = weak_from_this(), id = next.id, done = std::move(next.done)](auto started) {
        if (!started) {
          if (auto self = weak.lock()) {
            self->m_items.erase(id);
          }
        }
        done(std::move(started));
      });
    }
  }

  std::string m_desktop_id;
  std::function<void(const MenuItem&)> m_predefined;
  ClickHandler m_clicked;
  MenuItemHandler m_chosen;
  GObjectPtr<GDBusConnection> m_bus;
  bool m_connecting = false;
  guint m_watch = 0;
  Watcher m_watcher = Watcher::unknown;
  std::vector<Waiting> m_waiting;
  std::map<TrayIconId, std::shared_ptr<Item>> m_items;
};

struct Starting {
  std::weak_ptr<Item> item;
  TrayHost::Done done;
};

Item::~Item() {
  g_cancellable_cancel(m_cancel.get());
  if (m_connection) {
    if (m_item_registration != 0) {
      g_dbus_connection_unregister_object(m_connection.get(), m_item_registration);
    }
    if (m_menu_registration != 0) {
      g_dbus_connection_unregister_object(m_connection.get(), m_menu_registration);
    }
    // The watcher and the hosts see the icon's name go.
    g_dbus_connection_close(m_connection.get(), nullptr, nullptr, nullptr);
  }
  if (!m_icon_file.empty()) {
    std::error_code ignored;
    std::filesystem::remove(m_icon_file, ignored);
  }
}

void Item::start(const TrayIcon& icon, Done done) {
  m_icon = icon;
  renumber();
  write_icon_file();
  GError* raw = nullptr;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (!address) {
    done(std::unexpected(std::string(no_tray_host_error)));
    return;
  }
  g_dbus_connection_new_for_address(address.get(),
                                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                    nullptr, m_cancel.get(), on_connection,
                                    new Starting{weak_from_this(), std::move(done)});
}

void Item::on_connection(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Starting> starting(static_cast<Starting*>(data));
  GError* raw = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &raw);
  GErrorPtr error(raw);
  guarded("a tray icon's connection", [&] {
    auto self = starting->item.lock();
    if (!self) {
      if (connection != nullptr) {
        g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        g_object_unref(connection);
      }
      starting->done(std::unexpected(std::string("the tray icon was removed")));
      return;
    }
    if (connection == nullptr) {
      starting->done(std::unexpected(std::string(no_tray_host_error) + ": " + (error ? error->message : "")));
      return;
    }
    self->connected(connection, std::move(starting->done));
  });
}

void Item::connected(GDBusConnection* connection, Done done) {
  m_connection.reset(connection);
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
  const auto weak = [this] { return new std::weak_ptr<Item>(weak_from_this()); };
  const auto free_weak = [](gpointer data) { delete static_cast<std::weak_ptr<Item>*>(data); };
  GError* raw = nullptr;
  m_item_registration = g_dbus_connection_register_object(connection, item_path, node_info().item->interfaces[0],
                                                          &vtable, weak(), free_weak, &raw);
  GErrorPtr item_error(raw);
  raw = nullptr;
  m_menu_registration = g_dbus_connection_register_object(connection, menu_path, node_info().menu->interfaces[0],
                                                          &vtable, weak(), free_weak, &raw);
  GErrorPtr menu_error(raw);
  if (m_item_registration == 0 || m_menu_registration == 0) {
    done(std::unexpected(std::string("cannot serve the tray icon on the session bus")));
    return;
  }
  register_with_watcher(std::move(done));
}

struct Registering {
  Item::Done done;
};

void Item::register_with_watcher(Done done) {
  if (!m_connection) {
    return done(std::unexpected(std::string(no_tray_host_error)));
  }
  const gchar* name = g_dbus_connection_get_unique_name(m_connection.get());
  g_dbus_connection_call(
      m_connection.get(), watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
      g_variant_new("(s)", name), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, m_cancel.get(),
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

void Item::emit(const char* path, const char* interface, const char* signal, GVariant* parameters) {
  if (m_connection) {
    g_dbus_connection_emit_signal(m_connection.get(), nullptr, path, interface, signal, parameters, nullptr);
  }
}

void Item::show(const TrayIcon& icon) {
  const TrayIcon old = std::exchange(m_icon, icon);
  if (old.picture != m_icon.picture || old.icon_folder != m_icon.icon_folder) {
    write_icon_file();
    emit(item_path, item_interface, "NewIcon");
  }
  if (old.title != m_icon.title) {
    emit(item_path, item_interface, "NewTitle");
  }
  if (old.tooltip != m_icon.tooltip) {
    emit(item_path, item_interface, "NewToolTip");
  }
  if (old.visible != m_icon.visible) {
    emit(item_path, item_interface, "NewStatus", g_variant_new("(s)", m_icon.visible ? "Active" : "Passive"));
  }
  // ItemIsMenu and Menu have no signal of their own: the standard one.
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  for (const char* name : {"Title", "Status", "ItemIsMenu", "Menu"}) {
    g_variant_builder_add(&changed, "{sv}", name, item_property(name));
  }
  emit(item_path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
       g_variant_new("(sa{sv}as)", item_interface, &changed, nullptr));
  renumber();
  ++m_revision;
  emit(menu_path, menu_interface, "LayoutUpdated", g_variant_new("(ui)", m_revision, 0));
}

void Item::write_icon_file() {
  if (!m_icon_file.empty()) {
    std::error_code ignored;
    std::filesystem::remove(m_icon_file, ignored);
    m_icon_file.clear();
  }
  if (!m_icon.picture || !usable_folder(m_icon.icon_folder)) {
    return;
  }
  const auto png = png_bytes(*m_icon.picture);
  const std::filesystem::path file =
      m_icon.icon_folder / ("shellkit-tray-" + std::to_string(::getpid()) + "-" + std::to_string(m_id) + "-" +
                            std::to_string(++m_icon_serial) + ".png");
  GError* raw = nullptr;
  if (!png.empty() &&
      g_file_set_contents(file.c_str(), reinterpret_cast<const gchar*>(png.data()), gssize(png.size()), &raw)) {
    m_icon_file = file;
  }
  GErrorPtr error(raw);
}

GVariant* Item::item_property(std::string_view name) {
  const bool has_menu = m_icon.menu.has_value();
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
    return g_variant_new_string(m_icon.visible ? "Active" : "Passive");
  }
  if (name == "WindowId") {
    return g_variant_new_int32(0);
  }
  if (name == "IconName") {
    return g_variant_new_string(m_icon_file.empty() ? "" : m_icon_file.stem().c_str());
  }
  if (name == "IconThemePath") {
    return g_variant_new_string(m_icon_file.empty() ? "" : m_icon_file.parent_path().c_str());
  }
  if (name == "IconPixmap") {
    return pixmaps(m_icon.picture);
  }
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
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
    return g_variant_new_object_path(has_menu ? menu_path : "/");
  }
  return nullptr;
}

GVariant* Item::menu_property(std::string_view name) {
  if (name == "Version") {
    return g_variant_new_uint32(3);
  }
  if (name == "TextDirection") {
    return g_variant_new_string("ltr");
  }
  if (name == "Status") {
    return g_variant_new_string("normal");
  }
  if (name == "IconThemePath") {
    return g_variant_new_strv(nullptr, 0);
  }
  return nullptr;
}

GVariant* Item::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* property,
                       GError** error, gpointer data) {
  return guarded_or<GVariant*>("a tray icon's property", nullptr, [&]() -> GVariant* {
    auto self = static_cast<std::weak_ptr<Item>*>(data)->lock();
    GVariant* value = nullptr;
    if (self) {
      value =
          std::string_view(interface) == item_interface ? self->item_property(property) : self->menu_property(property);
    }
    if (value == nullptr) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    }
    return value;
  });
}

void Item::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto self = static_cast<std::weak_ptr<Item>*>(data)->lock();
  if (!self) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "gone");
    return;
  }
  bool answered = false;
  guarded("a tray icon's method", [&] {
    if (std::string_view(interface) == item_interface) {
      self->item_call(method, parameters, invocation);
    } else {
      self->menu_call(method, parameters, invocation);
    }
    answered = true;
  });
  if (!answered) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "failed");
  }
}

void Item::item_call(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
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
  if (auto tray = m_tray.lock()) {
    tray->clicked(m_id, click);
  }
}

bool Item::clicked(int id) {
  if (id <= 0 || std::size_t(id) >= m_nodes.size()) {
    return false;
  }
  MenuItem* item = m_nodes[std::size_t(id)].item;
  if (item->kind == MenuItem::Kind::predefined) {
    const MenuItem chosen = *item;  // quitting or hiding may remove this icon
    if (auto tray = m_tray.lock()) {
      tray->chosen_predefined(chosen);
    }
    return true;
  }
  if (!item->enabled || (item->kind != MenuItem::Kind::text && item->kind != MenuItem::Kind::check)) {
    return true;
  }
  if (item->kind == MenuItem::Kind::check) {
    item->checked = !item->checked;
    ++m_revision;
    emit(menu_path, menu_interface, "LayoutUpdated", g_variant_new("(ui)", m_revision, 0));
  }
  const std::string chosen = item->id;
  // The page may change the menu from here on: nothing of it is used after.
  if (auto tray = m_tray.lock()) {
    tray->chosen(m_id, chosen);
  }
  return true;
}

GVariant* Item::group_properties(GVariant* ids) {
  GVariantBuilder result;
  g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
  GVariantIter iter;
  g_variant_iter_init(&iter, ids);
  gint32 id = 0;
  bool any = false;
  while (g_variant_iter_next(&iter, "i", &id)) {
    any = true;
    if (id >= 0 && std::size_t(id) < m_nodes.size()) {
      g_variant_builder_add(&result, "(i@a{sv})", id, node_properties(m_nodes[std::size_t(id)]));
    }
  }
  if (!any) {  // no ids: every item
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
      g_variant_builder_add(&result, "(i@a{sv})", gint32(i), node_properties(m_nodes[i]));
    }
  }
  return g_variant_builder_end(&result);
}

void Item::menu_call(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const auto known = [&](gint32 id) { return id >= 0 && std::size_t(id) < m_nodes.size(); };
  if (method == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = -1;
    g_variant_get_child(parameters, 0, "i", &parent);
    g_variant_get_child(parameters, 1, "i", &depth);
    if (!known(parent)) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no item %d", parent);
      return;
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u@(ia{sv}av))", m_revision, layout(m_nodes, parent, depth)));
  } else if (method == "GetGroupProperties") {
    GVariantPtr ids(g_variant_get_child_value(parameters, 0));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", group_properties(ids.get())));
  } else if (method == "GetProperty") {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    GVariant* value = nullptr;
    if (known(id)) {
      GVariantPtr props(node_properties(m_nodes[std::size_t(id)]));
      g_variant_ref_sink(props.get());
      value = g_variant_lookup_value(props.get(), name, nullptr);
    }
    if (value == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s",
                                            name);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (method == "Event") {
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_get_child(parameters, 0, "i", &id);
    g_variant_get_child(parameters, 1, "&s", &event);
    if (!known(id)) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no item %d", id);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (std::string_view(event) == "clicked") {
      clicked(id);
    }
  } else if (method == "EventGroup") {
    GVariantPtr events(g_variant_get_child_value(parameters, 0));
    std::vector<gint32> clicks;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    g_variant_iter_init(&iter, events.get());
    gint32 id = 0;
    const gchar* event = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, &data, &timestamp)) {
      if (!known(id)) {
        g_variant_builder_add(&errors, "i", id);
      } else if (std::string_view(event) == "clicked") {
        clicks.push_back(id);
      }
      g_variant_unref(data);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const gint32 click : clicks) {
      clicked(click);
    }
  } else if (method == "AboutToShow") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (method == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, nullptr));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method");
  }
}

}  // namespace

std::shared_ptr<TrayHost> make_tray_host(std::string desktop_id, std::function<void(const MenuItem&)> predefined) {
  return std::make_shared<GtkTray>(std::move(desktop_id), std::move(predefined));
}

}  // namespace shellkit::gtk
