#include "shellkit/gtk/desktop/gtk_tray.h"

#include <gio/gio.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shellkit/gtk/desktop/gtk_tray_interfaces.h"
#include "shellkit/gtk/desktop/gtk_tray_item.h"
#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

GDBusInterfaceInfo* interface_info(std::string_view xml) {
  // Read once per text; the node infos are kept for the life of the program.
  static std::map<const char*, GDBusNodeInfo*> read;
  auto [it, added] = read.try_emplace(xml.data(), nullptr);
  if (added) {
    const std::string text(xml);
    GError* raw = nullptr;
    it->second = g_dbus_node_info_new_for_xml(text.c_str(), &raw);
    GErrorPtr error(raw);
    if (error) {
      g_warning("a tray interface does not read: %s", error->message);
    }
  }
  return it->second != nullptr && it->second->interfaces != nullptr ? it->second->interfaces[0] : nullptr;
}

namespace {

constexpr char watcher_name[] = "org.kde.StatusNotifierWatcher";
constexpr char properties_interface[] = "org.freedesktop.DBus.Properties";

class GtkTray final : public TrayHost, public std::enable_shared_from_this<GtkTray> {
 public:
  GtkTray(std::string desktop_id, std::function<void(const MenuItem&)> predefined, TrayConnection connection)
      : m_desktop_id(std::move(desktop_id)), m_predefined(std::move(predefined)), m_connection(connection) {}
  ~GtkTray() override {
    m_items.clear();  // each releases its name while the connection is still held
    if (m_watch != 0) {
      g_bus_unwatch_name(m_watch);
    }
    if (m_bus && m_item_registration != 0) {
      g_dbus_connection_unregister_object(m_bus.get(), m_item_registration);
    }
    if (m_bus && m_connection == TrayConnection::own) {
      g_dbus_connection_close(m_bus.get(), nullptr, nullptr, nullptr);  // its names go with it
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
      connect();
    }
  }

  // An icon still waiting takes the new state too, so that it starts with the latest one. An
  // unknown id changes nothing.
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
    if (const auto it = m_items.find(id); it != m_items.end()) {
      const auto item = it->second;  // kept while its start ends
      m_items.erase(it);
      item->stop();
    }
    std::erase_if(m_waiting, [&](const Waiting& waiting) { return waiting.id == id; });
  }

 private:
  enum class Watcher { unknown, present, absent };
  struct Waiting {
    TrayIconId id;
    TrayIcon icon;
    Done done;
    bool told = false;  // an icon that waits for a tray was told there is none
  };

  void connect() {
    auto* weak = new std::weak_ptr<GtkTray>(weak_from_this());
    if (m_connection == TrayConnection::shared) {
      g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, weak);
      return;
    }
    GError* raw = nullptr;
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    if (!address) {
      on_connected(weak, nullptr);
      return;
    }
    g_dbus_connection_new_for_address(
        address.get(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          GError* failed = nullptr;
          GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &failed);
          GErrorPtr owned(failed);
          on_connected(static_cast<std::weak_ptr<GtkTray>*>(data), bus);
        },
        weak);
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &raw);
    GErrorPtr error(raw);
    on_connected(static_cast<std::weak_ptr<GtkTray>*>(data), bus);
  }

  // Takes the weak pointer and the connection (either may be gone).
  static void on_connected(std::weak_ptr<GtkTray>* data, GDBusConnection* connection) {
    std::unique_ptr<std::weak_ptr<GtkTray>> weak(data);
    GObjectPtr<GDBusConnection> bus(connection);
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
    // Every icon's item object, served once for all their names. Without a
    // get_property function GIO hands property reads to on_item_call too,
    // where the name they were sent to says whose they are.
    static const GDBusInterfaceVTable vtable = {on_item_call, nullptr, nullptr, {}};
    GError* raw = nullptr;
    m_item_registration = g_dbus_connection_register_object(
        m_bus.get(), tray_item_path, interface_info(interfaces::status_notifier_item), &vtable,
        new std::weak_ptr<GtkTray>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<GtkTray>*>(data); }, &raw);
    GErrorPtr error(raw);
    if (m_item_registration == 0) {
      g_warning("the tray cannot serve its icons on the session bus: %s", error ? error->message : "");
    }
    m_watch = g_bus_watch_name_on_connection(m_bus.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_appeared,
                                             on_vanished, new std::weak_ptr<GtkTray>(weak_from_this()),
                                             [](gpointer data) { delete static_cast<std::weak_ptr<GtkTray>*>(data); });
  }

  // The icon a call was sent to: by its name, or, sent to the connection's
  // own name, the only icon there is.
  std::shared_ptr<TrayItem> addressed(GDBusMethodInvocation* invocation) const {
    const gchar* destination = g_dbus_message_get_destination(g_dbus_method_invocation_get_message(invocation));
    const std::string_view to = destination != nullptr ? destination : "";
    for (const auto& [id, item] : m_items) {
      if (item->bus_name() == to) {
        return item;
      }
    }
    if (m_items.size() == 1 && to == g_dbus_connection_get_unique_name(m_bus.get())) {
      return m_items.begin()->second;
    }
    return nullptr;
  }

  static void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    bool answered = false;
    guarded("a tray icon's method", [&] {
      auto self = static_cast<std::weak_ptr<GtkTray>*>(data)->lock();
      auto item = self ? self->addressed(invocation) : nullptr;
      if (!item) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
                                              "no tray icon by that name");
      } else if (std::string_view(interface) == properties_interface) {
        answer_properties(*item, method, parameters, invocation);
      } else {
        item->call(method, parameters, invocation);
      }
      answered = true;
    });
    if (!answered) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "failed");
    }
  }

  // Get and GetAll (GIO has checked the names, and refuses Set of these
  // read-only properties itself).
  static void answer_properties(const TrayItem& item, std::string_view method, GVariant* parameters,
                                GDBusMethodInvocation* invocation) {
    if (method == "Get") {
      const gchar* name = nullptr;
      g_variant_get(parameters, "(&s&s)", nullptr, &name);
      GVariant* value = item.property(name);
      if (value == nullptr) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s",
                                              name);
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      return;
    }
    if (method == "GetAll") {
      GVariantBuilder all;
      g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
      const GDBusInterfaceInfo* info = interface_info(interfaces::status_notifier_item);
      for (GDBusPropertyInfo** property = info->properties; property != nullptr && *property != nullptr; ++property) {
        if (GVariant* value = item.property((*property)->name)) {
          g_variant_builder_add(&all, "{sv}", (*property)->name, value);
        }
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &all));
      return;
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "read-only");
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

  TrayItem::Handlers handlers(TrayIconId id) {
    std::weak_ptr<GtkTray> weak = weak_from_this();
    return TrayItem::Handlers{[weak, id](const TrayClick& click) {
                                if (auto self = weak.lock(); self && self->m_clicked) {
                                  self->m_clicked(id, click);
                                }
                              },
                              [weak, id](const std::string& item) {
                                if (auto self = weak.lock(); self && self->m_chosen) {
                                  self->m_chosen(id, item);
                                }
                              },
                              [weak](const MenuItem& item) {
                                if (auto self = weak.lock(); self && self->m_predefined) {
                                  self->m_predefined(item);
                                }
                              }};
  }

  void serve_waiting() {
    auto waiting = std::exchange(m_waiting, {});
    for (Waiting& next : waiting) {
      if (m_watcher != Watcher::present || !m_bus) {
        if (!next.icon.wait_for_host) {
          next.done(std::unexpected(std::string(no_tray_host_error)));
          continue;
        }
        // Kept for the tray that may come: told once that there is none.
        if (!std::exchange(next.told, true)) {
          next.done(std::unexpected(std::string(no_tray_host_error)));
        }
        m_waiting.push_back(std::move(next));
        continue;
      }
      auto item = std::make_shared<TrayItem>(next.id, m_desktop_id, m_bus.get(), handlers(next.id));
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
  TrayConnection m_connection;
  ClickHandler m_clicked;
  MenuItemHandler m_chosen;
  GObjectPtr<GDBusConnection> m_bus;
  guint m_item_registration = 0;
  bool m_connecting = false;
  guint m_watch = 0;
  Watcher m_watcher = Watcher::unknown;
  std::vector<Waiting> m_waiting;
  std::map<TrayIconId, std::shared_ptr<TrayItem>> m_items;
};

}  // namespace

std::shared_ptr<TrayHost> make_tray_host(std::string desktop_id, std::function<void(const MenuItem&)> predefined,
                                         TrayConnection connection) {
  return std::make_shared<GtkTray>(std::move(desktop_id), std::move(predefined), connection);
}

}  // namespace shellkit::gtk
