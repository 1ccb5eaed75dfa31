/*
 * Receives activation, open and action calls over the session bus and hands them to one handler as
 * an ApplicationRequest. serve() asks for the bus name; GIO calls back with the connection, on
 * which the object is registered, and each later call is answered, parsed by read_request and
 * passed on. The handler sits in a shared Served that the registration sees only through a weak
 * pointer, so a call arriving after the bus object is destroyed finds nothing to run.
 */
#include "shellkit/gtk/desktop/gtk_application_bus.h"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

namespace interfaces {
// application.xml, compiled in by shellkit_embed().
extern const std::string_view application;
}  // namespace interfaces

namespace {

std::optional<std::string> activation_token(GVariant* platform_data) {
  // The order is the preference: an empty or non-string "activation-token" is passed over, so with
  // "desktop-startup-id" set to "x1" the result is "x1". "&s" only lends a string owned by
  // platform_data, hence the copy.
  for (const char* key : {"activation-token", "desktop-startup-id"}) {
    const gchar* token = nullptr;
    if (g_variant_lookup(platform_data, key, "&s", &token) && token != nullptr && *token != '\0') {
      return std::string(token);
    }
  }
  return std::nullopt;
}

// The request a method call asks for; nullopt for a call that is not one
// (GIO has already checked the arguments against the interface).
std::optional<ApplicationRequest> read_request(std::string_view method, GVariant* parameters) {
  ApplicationRequest request;
  if (method == "Activate") {
    GVariantPtr data(g_variant_get_child_value(parameters, 0));
    request.kind = ApplicationRequest::Kind::activate;
    request.activation_token = activation_token(data.get());
  } else if (method == "Open") {
    GVariantPtr uris(g_variant_get_child_value(parameters, 0));
    GVariantPtr data(g_variant_get_child_value(parameters, 1));
    request.kind = ApplicationRequest::Kind::open;
    GVariantIter iter;
    g_variant_iter_init(&iter, uris.get());
    const gchar* uri = nullptr;
    while (g_variant_iter_next(&iter, "&s", &uri)) {
      request.uris.emplace_back(uri);
    }
    request.activation_token = activation_token(data.get());
  } else if (method == "ActivateAction") {
    const gchar* name = nullptr;
    g_variant_get_child(parameters, 0, "&s", &name);
    GVariantPtr parameter(g_variant_get_child_value(parameters, 1));
    GVariantPtr data(g_variant_get_child_value(parameters, 2));
    request.kind = ApplicationRequest::Kind::action;
    request.action = name;
    // A parameter is at most one value; it counts as a target when it is a string.
    if (g_variant_n_children(parameter.get()) == 1) {
      // The argument is an array of variants, so the value is unboxed once more: [<'a'>] gives the
      // target "a", while [], [<5>] and [<'a'>, <'b'>] set no target and the action still goes
      // through.
      GVariantPtr boxed(g_variant_get_child_value(parameter.get(), 0));
      GVariantPtr value(g_variant_get_variant(boxed.get()));
      if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) {
        request.target = g_variant_get_string(value.get(), nullptr);
      }
    }
    request.activation_token = activation_token(data.get());
  } else {
    return std::nullopt;
  }
  return request;
}

struct Served {
  ApplicationBus::Handler handler;
};

class GtkApplicationBus final : public ApplicationBus {
 public:
  explicit GtkApplicationBus(std::string desktop_id) : m_desktop_id(std::move(desktop_id)) {}

  ~GtkApplicationBus() override {
    // The name's callbacks hold a bare pointer to this object, so ownership is given up here,
    // before the members go.
    if (m_owner != 0) {
      g_bus_unown_name(m_owner);
    }
    if (m_connection && m_registration != 0) {
      g_dbus_connection_unregister_object(m_connection.get(), m_registration);
    }
  }

  void serve(Handler handler) override {
    if (m_owner != 0) {
      return;
    }
    // Set before the name is requested, because register_object hands out a weak pointer to it.
    m_served = std::make_shared<Served>(Served{std::move(handler)});
    m_owner = g_bus_own_name(G_BUS_TYPE_SESSION, m_desktop_id.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, nullptr,
                             on_name_lost, this, nullptr);
  }

 private:
  // The object goes on the bus before the name is taken, so that a call the
  // bus queued while it started the program finds it.
  static void on_bus(GDBusConnection* connection, const gchar*, gpointer data) {
    auto* self = static_cast<GtkApplicationBus*>(data);
    guarded("the application's bus connection", [&] { self->register_object(connection); });
  }

  static void on_name_lost(GDBusConnection* connection, const gchar* name, gpointer) {
    // A null connection means the bus could not be reached or was closed, which passes silently.
    if (connection != nullptr) {
      g_warning("shellkit: the session bus name %s is not ours", name);
    }
  }

  void register_object(GDBusConnection* connection) {
    if (m_registration != 0) {
      return;
    }
    GError* raw_error = nullptr;
    // The embedded text is a string_view, which need not end in NUL; the temporary string supplies
    // that and lives until the call returns.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(std::string(interfaces::application).c_str(), &raw_error);
    GErrorPtr error(raw_error);
    if (node == nullptr) {
      return;
    }
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    const std::string path = application_object_path(m_desktop_id);
    // The heap-allocated weak pointer belongs to the registration, whose free function deletes it.
    // GIO keeps its own reference to the interface description, so node can be released right
    // after.
    m_registration = g_dbus_connection_register_object(
        connection, path.c_str(), node->interfaces[0], &vtable, new std::weak_ptr<Served>(m_served),
        [](gpointer weak) { delete static_cast<std::weak_ptr<Served>*>(weak); }, &raw_error);
    error.reset(raw_error);
    g_dbus_node_info_unref(node);
    if (m_registration == 0) {
      g_warning("shellkit: cannot serve the application on the session bus: %s",
                error ? error->message : "unknown error");
      return;
    }
    // Kept only after success, so the destructor unregisters on the very connection that gave the
    // id.
    m_connection = retain(connection);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    // Answered first: the caller (the desktop, a notification server) never waits for the windows.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The lock keeps the handler alive while it runs, even if it drops the last reference to the
    // bus object.
    const auto served = static_cast<std::weak_ptr<Served>*>(data)->lock();
    if (!served) {
      return;
    }
    guarded("an application request from the session bus", [&] {
      if (auto request = read_request(method, parameters); request && served->handler) {
        served->handler(*request);
      }
    });
  }

  std::string m_desktop_id;
  std::shared_ptr<Served> m_served;
  guint m_owner = 0;
  guint m_registration = 0;
  GObjectPtr<GDBusConnection> m_connection;
};

}  // namespace

std::string application_object_path(std::string_view desktop_id) {
  std::string path = "/";
  for (const char c : desktop_id) {
    // "org.example.my-app" becomes "/org/example/my_app", since "-" is not allowed in a D-Bus
    // object path. The badge builds its own path on this result, so a change here moves both
    // objects.
    path += c == '.' ? '/' : c == '-' ? '_' : c;
  }
  return path;
}

std::shared_ptr<ApplicationBus> make_application_bus(std::string desktop_id) {
  return std::make_shared<GtkApplicationBus>(std::move(desktop_id));
}

}  // namespace shellkit::gtk
