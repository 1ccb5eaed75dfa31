/*
 * Finds out whether the user wants quiet and passes the answer to a callback. GNOME is answered
 * straight from GSettings; for other servers two D-Bus property calls go out in parallel, sharing
 * one Asked record. on_property() gathers their answers, and whichever comes last runs the
 * callback.
 */
#include "shellkit/gtk/desktop/gtk_do_not_disturb.h"

#include <algorithm>
#include <utility>

#include "shellkit/gtk/desktop/gtk_gsettings.h"
#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

namespace {

constexpr char bus_name[] = "org.freedesktop.Notifications";
constexpr char object_path[] = "/org/freedesktop/Notifications";
constexpr char gnome_schema[] = "org.gnome.desktop.notifications";

// The answers of the properties asked, gathered: quiet when any says so.
struct Asked {
  std::function<void(bool)> done;
  // Counts down to zero; failed calls count as well.
  int unanswered = 0;
  bool quiet = false;
};

struct PropertyCall {
  std::shared_ptr<Asked> asked;
};

void on_property(GObject* source, GAsyncResult* result, gpointer data) {
  // Each call owns its PropertyCall, and through it a share of Asked, which lives until the last
  // answer is in.
  const std::unique_ptr<PropertyCall> call(static_cast<PropertyCall*>(data));
  GError* raw_error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
  GErrorPtr error(raw_error);
  if (reply) {
    GVariant* raw_value = nullptr;
    g_variant_get(reply.get(), "(v)", &raw_value);
    GVariantPtr value(raw_value);
    // The variant may hold any type, so it is checked first. quiet is only ever raised, which
    // makes the order of the answers irrelevant.
    if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get())) {
      call->asked->quiet = true;
    }
  }
  // Reached on errors and timeouts too, or done would never run. If Inhibited fails, the count
  // goes from 2 to 1; if paused then says true, it reaches 0 and done(true) runs.
  if (--call->asked->unanswered == 0) {
    guarded("a notification server's quiet setting", [&] { call->asked->done(call->asked->quiet); });
  }
}

// GNOME's banners switched off: its "Do Not Disturb".
bool gnome_banners_off() {
  const auto settings = installed_settings(gnome_schema, "show-banners");
  return settings && g_settings_get_boolean(settings.get(), "show-banners") == FALSE;
}

}  // namespace

void ask_do_not_disturb(const std::shared_ptr<GDBusConnection>& bus, MessageServer server,
                        std::chrono::milliseconds limit, std::function<void(bool quiet)> done) {
  if (server == MessageServer::gnome) {
    // Here, and without a bus, done runs before this function returns.
    return done(gnome_banners_off());
  }
  if (!bus) {
    return done(false);
  }
  // GDBus reads -1 as its default timeout, so the limit is kept between 1 and G_MAXINT: 0 becomes
  // 1.
  const gint timeout_ms = gint(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, G_MAXINT));
  auto asked = std::make_shared<Asked>();
  asked->done = std::move(done);
  static constexpr const char* properties[][2] = {{"org.freedesktop.Notifications", "Inhibited"},
                                                  {"org.dunstproject.cmd0", "paused"}};
  // Set to the full count before the first call goes out, so that no early answer can bring it to
  // zero.
  asked->unanswered = int(std::size(properties));
  for (const auto& [interface_name, property] : properties) {
    // NO_AUTO_START keeps the question from launching a notification server that is not running.
    g_dbus_connection_call(bus.get(), bus_name, object_path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", interface_name, property), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, on_property, new PropertyCall{asked});
  }
}

}  // namespace shellkit::gtk
