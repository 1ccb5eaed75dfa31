#include "shellkit/gtk/desktop/gtk_notification_server.h"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shellkit/desktop/markup.h"
#include "shellkit/desktop/shown_notifications.h"
#include "shellkit/gtk/desktop/gtk_desktop_files.h"
#include "shellkit/gtk/desktop/gtk_do_not_disturb.h"
#include "shellkit/gtk/desktop/gtk_notification_sound.h"
#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

namespace {

constexpr char bus_name[] = "org.freedesktop.Notifications";
constexpr char object_path[] = "/org/freedesktop/Notifications";
constexpr char interface_name[] = "org.freedesktop.Notifications";
constexpr char default_action[] = "default";
constexpr char show_action[] = "show-in-folder";      // a file's notice: its folder
constexpr char sound_name[] = "message-new-instant";  // the freedesktop sound theme's name
constexpr std::size_t tokens_limit = 64;
// How many of the notifications we posted are remembered as still shown
// (to withdraw them at the end), and how many notices' files (for their
// actions); beyond that the oldest are forgotten.
constexpr std::size_t on_screen_limit = 1024;
constexpr std::size_t files_limit = 64;
// How long the server may take to say whether it asks for quiet before a
// message's sound: past that the sound plays.
constexpr std::chrono::milliseconds quiet_limit{1000};
// The freedesktop reasons of NotificationClosed: expired (its time on
// screen is over; a server that keeps notifications lists it on), the
// user dismissed it, we closed it.
constexpr std::uint32_t closed_expired = 1;
// GNOME's notification interface: the desktop keeps what it shows, and a
// click activates the application through the bus (started if need be).
constexpr char gtk_bus_name[] = "org.gtk.Notifications";
constexpr char gtk_object_path[] = "/org/gtk/Notifications";
constexpr char gtk_interface_name[] = "org.gtk.Notifications";

// Sorts a D-Bus failure into the three outcomes callers know: no answer in time, nobody there, or,
// for whatever remains (an error reply, a reply of the wrong type), refused.
NotificationFailure classify(const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT)) {
    return NotificationFailure::timed_out;
  }
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) {
    return NotificationFailure::absent;
  }
  return NotificationFailure::refused;
}

using Bus = std::shared_ptr<GDBusConnection>;
using Reply = std::expected<GVariantPtr, NotificationFailure>;
using ReplyDone = std::function<void(Reply)>;

// Takes over the caller's reference; the last copy of the Bus drops it.
Bus share(GDBusConnection* adopted) {
  return Bus(adopted, [](GDBusConnection* bus) { g_object_unref(bus); });
}

// Zero and negative limits become 1 ms, since GDBus reads -1 as its default timeout; very long
// ones stop at G_MAXINT.
gint milliseconds(std::chrono::milliseconds limit) {
  return gint(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, G_MAXINT));
}

// Carries done through GIO's untyped user data. on_reply takes it back and frees it, so done runs
// once per call.
struct PendingCall {
  ReplyDone done;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* raw_error = nullptr;
  // Either returns a reply or sets the error, so a null reply means there is an error to classify.
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
  GErrorPtr error(raw_error);
  guarded("a notification server reply", [&] {
    if (reply != nullptr) {
      call->done(GVariantPtr(reply));
    } else {
      call->done(std::unexpected(classify(error.get())));
    }
  });
}

// One method call to the server; done runs on the calling thread's main context.
void call_server(const Bus& bus, const char* method, GVariant* parameters, const GVariantType* reply_type,
                 gint timeout_ms, ReplyDone done) {
  // A reply that does not match reply_type comes back as an error, so the callbacks can unpack
  // replies without checking their type. The floating parameters are taken over by the call.
  g_dbus_connection_call(bus.get(), bus_name, object_path, interface_name, method, parameters, reply_type,
                         G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, on_reply, new PendingCall{std::move(done)});
}

// The same to GNOME's server. Never starts one: a desktop has it running or not at all.
void call_gtk_server(const Bus& bus, const char* method, GVariant* parameters, gint timeout_ms, ReplyDone done) {
  g_dbus_connection_call(bus.get(), gtk_bus_name, gtk_object_path, gtk_interface_name, method, parameters,
                         G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, on_reply,
                         new PendingCall{std::move(done)});
}

// Whether GNOME's server is on the bus: done(true) when its name has an owner.
void gtk_server_present(const Bus& bus, gint timeout_ms,
                        std::function<void(std::expected<bool, NotificationFailure>)> done) {
  // The bus daemon itself answers this one, so asking neither starts GNOME's server nor waits for
  // it.
  g_dbus_connection_call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", g_variant_new("(s)", gtk_bus_name), G_VARIANT_TYPE("(b)"),
                         G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, on_reply,
                         new PendingCall{[done = std::move(done)](Reply reply) {
                           if (!reply) {
                             return done(std::unexpected(reply.error()));
                           }
                           gboolean owned = FALSE;
                           g_variant_get(reply->get(), "(b)", &owned);
                           done(owned != FALSE);
                         }});
}

class Freedesktop final : public NotificationServer, public std::enable_shared_from_this<Freedesktop> {
 public:
  Freedesktop(std::string desktop_entry, std::string application_name)
      : m_desktop_entry(std::move(desktop_entry)),
        m_application_name(std::move(application_name)),
        m_sound(m_desktop_entry, m_application_name) {}

  // The subscription belongs to the bus connection, which can outlive this object; unsubscribing
  // also frees the weak_ptr handed to it.
  ~Freedesktop() override {
    if (m_bus && m_subscription != 0) {
      g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
    }
  }

  void on_click(ClickHandler handler) override {
    m_clicked = std::move(handler);
    // Listen for clicks from the start; a missing bus is looked for again later.
    with_bus([](const Bus&) {});
  }

  // GNOME's server being there is answer enough. If asking for it fails, the freedesktop server is
  // still tried, and its information is thrown away: that it answered is what counts.
  void probe(std::chrono::milliseconds limit, NotificationDone done) override {
    with_bus([limit, done = std::move(done)](const Bus& bus) {
      if (!bus) {
        return done(std::unexpected(NotificationFailure::absent));
      }
      gtk_server_present(bus, milliseconds(limit), [bus, limit, done](auto gtk) {
        if (gtk && *gtk) {
          return done({});
        }
        call_server(bus, "GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"), milliseconds(limit),
                    [done](Reply reply) {
                      if (!reply) {
                        return done(std::unexpected(reply.error()));
                      }
                      done({});
                    });
      });
    });
  }

  // What the callbacks need is captured by value, because the caller's notification may be gone
  // when the replies come.
  void show(const DesktopNotification& notification, std::chrono::milliseconds limit, NotificationDone done) override {
    with_bus([self = shared_from_this(), notification, limit, done = std::move(done)](const Bus& bus) {
      if (!bus) {
        return done(std::unexpected(NotificationFailure::absent));
      }
      // One limit for all calls: which server, its capabilities, then the notification.
      const gint64 deadline = g_get_monotonic_time() + gint64(milliseconds(limit)) * 1000;
      const auto remaining = [deadline] {
        return gint(std::max<gint64>(1, (deadline - g_get_monotonic_time()) / 1000));
      };
      // Kept as a value because two places start it: at once for a notice, and after the presence
      // check for a message when GNOME's server is not there.
      auto freedesktop = [self, bus, notification, done, deadline, remaining] {
        call_server(bus, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), remaining(),
                    [self, bus, notification, done, deadline](Reply capabilities) {
                      if (!capabilities) {
                        return done(std::unexpected(capabilities.error()));
                      }
                      self->notify(bus, notification, capabilities->get(), deadline, done);
                    });
      };
      if (notification.kind != NotificationKind::message) {
        return freedesktop();  // notices need no click: the freedesktop server shows them
      }
      gtk_server_present(bus, remaining(), [self, bus, notification, done, remaining, freedesktop](auto gtk) {
        // Unlike in probe, a failed check ends the call here: the message is not tried on the
        // other server.
        if (!gtk) {
          return done(std::unexpected(gtk.error()));
        }
        if (!*gtk) {
          return freedesktop();
        }
        self->add_gtk_notification(bus, notification, remaining(), done);
      });
    });
  }

 private:
  // Hands the session bus (null when there is none) to use; the first use
  // connects, and a bus that went away is connected to again.
  void with_bus(std::function<void(const Bus&)> use) {
    // The old subscription id means nothing on a new connection, so it is dropped together with
    // the bus.
    if (m_bus && g_dbus_connection_is_closed(m_bus.get())) {
      m_bus.reset();
      m_subscription = 0;
    }
    if (m_bus) {
      return use(m_bus);
    }
    // m_waiting is non-empty exactly while a connection is being made, so the first entry starts
    // g_bus_get and later ones join it. The pointer passed along keeps the object alive until
    // on_bus has run.
    m_waiting.push_back(std::move(use));
    if (m_waiting.size() == 1) {
      g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new std::shared_ptr<Freedesktop>(shared_from_this()));
    }
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<Freedesktop>> self(static_cast<std::shared_ptr<Freedesktop>*>(data));
    GError* raw_error = nullptr;
    GDBusConnection* connection = g_bus_get_finish(result, &raw_error);
    GErrorPtr error(raw_error);
    (*self)->connected(connection != nullptr ? share(connection) : Bus());
  }

  void connected(Bus bus) {
    if (bus) {
      // Subscribed before the waiting uses run, so that signals about what they show are not
      // missed. The null member name lets in every signal of the interface; signal() tells them
      // apart.
      m_bus = bus;
      m_subscription = g_dbus_connection_signal_subscribe(
          bus.get(), bus_name, interface_name, nullptr, object_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
          new std::weak_ptr<Freedesktop>(weak_from_this()),
          [](gpointer data) { delete static_cast<std::weak_ptr<Freedesktop>*>(data); });
    }
    // Emptied first: a use may call with_bus again, and after a failed connection that has to
    // start a new attempt rather than join this list.
    auto waiting = std::exchange(m_waiting, {});
    for (auto& use : waiting) {
      guarded("a notification server connection", [&] { use(bus); });
    }
  }

  void notify(const Bus& bus, const DesktopNotification& n, GVariant* capabilities, gint64 deadline,
              NotificationDone done) {
    bool markup = false;
    bool sound = false;
    bool more_actions = false;
    bool persistence = false;
    GVariantIter* names = nullptr;
    g_variant_get(capabilities, "(as)", &names);
    const gchar* name = nullptr;
    while (g_variant_iter_loop(names, "&s", &name)) {
      markup = markup || std::string_view(name) == "body-markup";
      sound = sound || std::string_view(name) == "sound";
      more_actions = more_actions || std::string_view(name) == "actions";
      persistence = persistence || std::string_view(name) == "persistence";
    }
    g_variant_iter_free(names);
    m_persistence = persistence;

    const bool message = n.kind == NotificationKind::message;
    const bool file = !message && !n.file.empty();
    const std::uint32_t replaces = message ? m_shown.server_id(n.identifier).value_or(0) : 0;
    const std::string body = markup ? desktop::escape_markup(n.body) : n.body;

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Every notification names the application, so that the server shows
    // its icon and groups its notifications.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(m_desktop_entry.c_str()));
    if (message || file) {
      // The default action is what a click on the notification does; its
      // label is what servers that show it as a button write on it.
      g_variant_builder_add(&actions, "s", default_action);
      g_variant_builder_add(&actions, "s", n.open_label.c_str());
    }
    if (file && more_actions) {
      g_variant_builder_add(&actions, "s", show_action);
      g_variant_builder_add(&actions, "s", n.show_label.c_str());
    }
    if (message && sound) {
      g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(sound_name));
    }
    // The application's icon goes by the name of its desktop entry, as the entry's Icon= names it.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", m_application_name.c_str(), replaces,
                                         m_desktop_entry.c_str(), n.title.c_str(), body.c_str(), &actions, &hints, -1);
    const gint remaining = gint(std::max<gint64>(1, (deadline - g_get_monotonic_time()) / 1000));
    call_server(bus, "Notify", parameters, G_VARIANT_TYPE("(u)"), remaining,
                [self = shared_from_this(), bus, message, sound, identifier = n.identifier,
                 path = file ? n.file : std::filesystem::path(), done](Reply reply) mutable {
                  if (!reply) {
                    return done(std::unexpected(reply.error()));
                  }
                  std::uint32_t id = 0;
                  g_variant_get(reply->get(), "(u)", &id);
                  self->posted(id);
                  if (message) {
                    self->m_shown.shown(id, std::move(identifier));
                    if (!sound) {
                      self->heard(bus, MessageServer::freedesktop);
                    }
                  } else if (!path.empty()) {
                    if (self->m_files.size() >= files_limit) {
                      self->m_files.erase(self->m_files.begin());
                    }
                    self->m_files.insert_or_assign(id, std::move(path));
                  }
                  done({});
                });
  }

  // The server shows the notification under id until it says it closed it.
  // Servers count ids up: beyond the limit, the lowest is the oldest.
  void posted(std::uint32_t id) {
    if (!m_on_screen.contains(id) && m_on_screen.size() >= on_screen_limit) {
      m_on_screen.erase(m_on_screen.begin());
    }
    m_on_screen.insert(id);
  }

 public:
  void withdraw_message(const std::string& identifier) override {
    if (!m_bus || g_dbus_connection_is_closed(m_bus.get())) {
      return;
    }
    if (const auto id = m_shown.server_id(identifier)) {
      close(*id);
      forget(*id);
    }
    if (m_gnome_shown.erase(identifier) > 0) {
      remove_gtk_notification(identifier);
    }
  }

  void set_sounds(bool enabled) override { m_sound.set_enabled(enabled); }

  void withdraw() override {
    m_clicked = {};
    if (!m_bus || g_dbus_connection_is_closed(m_bus.get())) {
      return;
    }
    // The process is about to end, nobody would read an answer. Flushed,
    // so that the requests have left when this returns.
    for (const std::uint32_t id : m_on_screen) {
      close(id);
    }
    if (!m_on_screen.empty()) {
      g_dbus_connection_flush_sync(m_bus.get(), nullptr, nullptr);
    }
    m_on_screen.clear();
    m_files.clear();
    m_shown = desktop::ShownNotifications();
  }

 private:
  // Fire and forget: the server closes the notification and removes it from
  // its list (a server that no longer shows it answers with an error, which
  // nobody reads).
  void close(std::uint32_t id) {
    GObjectPtr<GDBusMessage> message =
        adopt(g_dbus_message_new_method_call(bus_name, object_path, interface_name, "CloseNotification"));
    g_dbus_message_set_body(message.get(), g_variant_new("(u)", id));
    g_dbus_message_set_flags(message.get(), G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    g_dbus_connection_send_message(m_bus.get(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
  }

  // GNOME's server removes the notification (from the screen and its list).
  void remove_gtk_notification(const std::string& identifier) {
    GObjectPtr<GDBusMessage> message =
        adopt(g_dbus_message_new_method_call(gtk_bus_name, gtk_object_path, gtk_interface_name, "RemoveNotification"));
    g_dbus_message_set_body(message.get(), g_variant_new("(ss)", m_desktop_entry.c_str(), identifier.c_str()));
    g_dbus_message_set_flags(
        message.get(), GDBusMessageFlags(G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED | G_DBUS_MESSAGE_FLAGS_NO_AUTO_START));
    g_dbus_connection_send_message(m_bus.get(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
  }

  // A message was shown by a server that plays no sound for it: the
  // application plays its own, unless sounds are off or the desktop asks
  // for quiet.
  void heard(const Bus& bus, MessageServer server) {
    if (!m_sound.enabled()) {
      return;
    }
    ask_do_not_disturb(bus, server, quiet_limit, [weak = weak_from_this()](bool quiet) {
      const auto self = weak.lock();
      if (self && !quiet) {
        self->m_sound.play();
      }
    });
  }

  // GNOME's server: the identifier is the notification's id (an equal one
  // replaces it), and a click invokes the application's action
  // notification_click_action with the action target.
  void add_gtk_notification(const Bus& bus, const DesktopNotification& n, gint timeout_ms, NotificationDone done) {
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&fields, "{sv}", "title", g_variant_new_string(n.title.c_str()));
    g_variant_builder_add(&fields, "{sv}", "body", g_variant_new_string(n.body.c_str()));
    const std::string action = std::string("app.") + notification_click_action;
    g_variant_builder_add(&fields, "{sv}", "default-action", g_variant_new_string(action.c_str()));
    const std::string& target = n.action_target.empty() ? n.identifier : n.action_target;
    g_variant_builder_add(&fields, "{sv}", "default-action-target", g_variant_new_string(target.c_str()));
    GVariant* parameters = g_variant_new("(ssa{sv})", m_desktop_entry.c_str(), n.identifier.c_str(), &fields);
    call_gtk_server(bus, "AddNotification", parameters, timeout_ms,
                    [self = shared_from_this(), bus, identifier = n.identifier, done](Reply reply) {
                      if (!reply) {
                        return done(std::unexpected(reply.error()));
                      }
                      self->gnome_shown(identifier);
                      // GNOME's interface has no sound: the application plays it.
                      self->heard(bus, MessageServer::gnome);
                      done({});
                    });
  }

  void gnome_shown(const std::string& identifier) {
    if (!m_gnome_shown.contains(identifier) && m_gnome_shown.size() >= on_screen_limit) {
      m_gnome_shown.erase(m_gnome_shown.begin());
    }
    m_gnome_shown.insert(identifier);
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer data) {
    const auto self = static_cast<std::weak_ptr<Freedesktop>*>(data)->lock();
    if (!self) {
      return;
    }
    // A click that cannot be handled is dropped.
    guarded("a notification server signal", [&] { self->signal(signal, parameters); });
  }

  void signal(std::string_view name, GVariant* parameters) {
    std::uint32_t id = 0;
    if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      if (const auto it = m_files.find(id); it != m_files.end()) {
        const std::filesystem::path file = it->second;
        forget(id);
        return file_action(action, file);
      }
      auto identifier = m_shown.identifier(id);
      if (!identifier) {
        return;  // not one of ours
      }
      std::optional<std::string> token;
      if (const auto it = m_tokens.find(id); it != m_tokens.end()) {
        token = std::move(it->second);
      }
      forget(id);
      if (std::string_view(action) == default_action) {
        // Some servers (lxqt-notificationd) leave a clicked notification on
        // screen, where a second click would reach nobody: it goes.
        close(id);
        if (m_clicked) {
          m_clicked(*identifier, std::move(token));
        }
      }
    } else if (name == "ActivationToken" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      const gchar* token = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &token);
      if (m_shown.identifier(id)) {
        if (m_tokens.size() >= tokens_limit) {
          m_tokens.erase(m_tokens.begin());
        }
        m_tokens.insert_or_assign(id, token);
      }
    } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      std::uint32_t reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      // A server that keeps notifications (Plasma's history) still lists an
      // expired one: it stays ours to withdraw, once read or at the end,
      // and clicks on it are still heard.
      if (reason == closed_expired && m_persistence) {
        return;
      }
      forget(id);
    }
  }

  // A click on a file's notice: the default action opens the file, the
  // other shows it in its folder. Either may fail on a desktop with no
  // handler for it; the notice is gone by then, so nothing is shown.
  static void file_action(std::string_view action, const std::filesystem::path& file) {
    if (action == default_action) {
      (void)open_with_default_application(file);
    } else if (action == show_action) {
      show_in_folder(file, [] {});
    }
  }

  void forget(std::uint32_t id) {
    m_shown.forget(id);
    m_tokens.erase(id);
    m_files.erase(id);
    m_on_screen.erase(id);
  }

  std::string m_desktop_entry;
  std::string m_application_name;
  ClickHandler m_clicked;
  Bus m_bus;
  guint m_subscription = 0;
  std::vector<std::function<void(const Bus&)>> m_waiting;
  desktop::ShownNotifications m_shown;
  std::map<std::uint32_t, std::string> m_tokens;
  std::map<std::uint32_t, std::filesystem::path> m_files;  // notices with a file, by the server's id
  std::set<std::uint32_t> m_on_screen;                     // all we posted that the server still shows or lists
  std::set<std::string> m_gnome_shown;                     // identifiers of the messages GNOME's server took
  bool m_persistence = false;                              // the server keeps notifications after they expire
  NotificationSound m_sound;
};

}  // namespace

std::shared_ptr<NotificationServer> make_notification_server(std::string desktop_entry, std::string application_name) {
  return std::make_shared<Freedesktop>(std::move(desktop_entry), std::move(application_name));
}

}  // namespace shellkit::gtk
