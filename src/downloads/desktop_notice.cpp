/*
 * Sends one notification in two chained D-Bus calls. send_desktop_notice asks the server for its
 * capabilities and hands the texts over on the heap; on_capabilities then runs from the main loop,
 * fits the body to the answer and sends Notify. Both steps drop errors without telling the caller.
 */
#include "src/downloads/desktop_notice.h"

#include <gio/gio.h>

#include <exception>
#include <memory>

namespace kestrune {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* path = "/org/freedesktop/Notifications";

struct Notice {
  std::string title;
  std::string body;
};

// The server's capabilities decide whether the body is read as markup: the
// text is escaped for those that do, so it is shown as written.
void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the Notice allocated in send_desktop_notice, so it is freed on every way out.
  std::unique_ptr<Notice> notice(static_cast<Notice*>(data));
  try {
    auto* bus = G_DBUS_CONNECTION(source);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(bus, result, &error);
    if (error != nullptr) {
      g_error_free(error);
    }
    // Stays false when the call failed or timed out; the notice is then still sent, with its body
    // unescaped.
    bool markup = false;
    if (reply != nullptr) {
      GVariantIter* capabilities = nullptr;
      g_variant_get(reply, "(as)", &capabilities);
      const gchar* capability = nullptr;
      // "&s" lends a pointer into the reply, so capability must not be freed, nor used after the
      // unref below.
      while (g_variant_iter_next(capabilities, "&s", &capability)) {
        markup = markup || g_strcmp0(capability, "body-markup") == 0;
      }
      g_variant_iter_free(capabilities);
      g_variant_unref(reply);
    }
    gchar* escaped = markup ? g_markup_escape_text(notice->body.c_str(), -1) : g_strdup(notice->body.c_str());
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // g_variant_new consumes both builders, so they need no clearing.
    g_dbus_connection_call(bus, service, path, service, "Notify",
                           g_variant_new("(susssasa{sv}i)", "Kestrune", 0u, "", notice->title.c_str(), escaped,
                                         &actions, &hints, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_free(escaped);
  } catch (const std::exception&) {
    // Nothing to report to: the notice is lost, the download is not.
  }
}

}  // namespace

void send_desktop_notice(const std::string& title, const std::string& body) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    if (error != nullptr) {
      g_error_free(error);
    }
    return;
  }
  g_dbus_connection_call(bus, service, path, service, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_capabilities, new Notice{title, body});
  // Drops only this function's reference; the pending call holds its own.
  g_object_unref(bus);
}

}  // namespace kestrune
