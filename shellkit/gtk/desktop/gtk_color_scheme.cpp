/*
 * Works out whether the program should look dark or light and writes the result into GtkSettings.
 * follow() creates the object and runs start(), which records the GTK theme, connects to the local
 * sources and applies a first answer at once. Only then does it go to the session bus, whose
 * replies come later through the main loop. Portal replies and theme changes update a remembered
 * input, a GNOME change is simply re-read, and each path ends in apply(), which ranks the sources.
 * Bus callbacks carry heap-allocated weak pointers because they can outlive the object; the
 * GObject signal handlers carry a raw this, so the destructor has to disconnect them.
 */
#include "shellkit/gtk/desktop/gtk_color_scheme.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "shellkit/gtk/desktop/gtk_gsettings.h"
#include "shellkit/gtk/gtk_guard.h"

namespace shellkit::gtk {

namespace {

constexpr char portal_name[] = "org.freedesktop.portal.Desktop";
constexpr char portal_path[] = "/org/freedesktop/portal/desktop";
constexpr char settings_interface[] = "org.freedesktop.portal.Settings";
constexpr char appearance[] = "org.freedesktop.appearance";
constexpr char color_scheme_key[] = "color-scheme";
constexpr char gnome_schema[] = "org.gnome.desktop.interface";

std::string lowered(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char can hold, as in a UTF-8 name.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool dark_theme_name(const std::string& name) {
  const auto low = lowered(name);
  return low.ends_with("-dark") || low.ends_with(":dark");
}

// The theme's light twin: "Adwaita-dark" is "Adwaita", "Foo:dark" is "Foo".
std::string light_twin(const std::string& name) {
  // Both suffixes are five characters long, so one cut serves either: "Adwaita-dark" has 12
  // characters and keeps the first 7.
  return dark_theme_name(name) ? name.substr(0, name.size() - 5) : name;
}

// The portal's value: 1 dark, 2 light, anything else no preference. Read
// answers it in one variant more than ReadOne.
std::optional<Theme> portal_scheme(GVariant* value) {
  // Takes a reference of its own, so the caller keeps its value while the loop replaces inner.
  GVariantPtr inner(g_variant_ref(value));
  // Unwraps as many layers as there are. A Read reply passes through twice, while the value from
  // on_portal_signal is already unpacked and skips the loop.
  while (inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) {
    inner.reset(g_variant_get_variant(inner.get()));
  }
  // The number may only be fetched from a uint32, so an answer of another type counts as no
  // preference.
  if (!inner || !g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) {
    return std::nullopt;
  }
  switch (g_variant_get_uint32(inner.get())) {
    case 1: return Theme::dark;
    case 2: return Theme::light;
    default: return std::nullopt;
  }
}

using Weak = std::weak_ptr<ColorScheme>;

}  // namespace

std::shared_ptr<ColorScheme> ColorScheme::follow() {
  // The constructor is private, which rules out make_shared, and start() is a separate step
  // because weak_from_this() yields nothing until a shared_ptr owns the object.
  std::shared_ptr<ColorScheme> scheme(new ColorScheme());
  scheme->start();
  return scheme;
}

ColorScheme::~ColorScheme() {
  // Cancelled calls still run their callbacks, which free their weak pointer and find that it no
  // longer locks.
  if (m_cancel) {
    g_cancellable_cancel(m_cancel.get());
  }
  // Zero means the bus never arrived and nothing was subscribed. Unsubscribing also lets GDBus
  // delete the weak pointer handed over with the subscription.
  if (m_bus && m_portal_signal != 0) {
    g_dbus_connection_signal_unsubscribe(m_bus.get(), m_portal_signal);
  }
  if (m_gnome) {
    g_signal_handlers_disconnect_by_data(m_gnome.get(), this);
  }
  // GtkSettings lives on after this object, so a handler left connected would be called with a
  // dangling pointer.
  if (m_settings != nullptr) {
    g_signal_handlers_disconnect_by_data(m_settings, this);
  }
}

void ColorScheme::start() {
  m_settings = gtk_settings_get_default();
  if (m_settings != nullptr) {
    gchar* name = nullptr;
    gboolean prefer_dark = FALSE;
    g_object_get(m_settings, "gtk-theme-name", &name, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    m_theme_name = name != nullptr ? name : "";
    g_free(name);
    // Read before the first apply() and not refreshed later, because apply() writes this same
    // property and would read back its own answer.
    m_prefers_dark = prefer_dark != FALSE;
    g_signal_connect(m_settings, "notify::gtk-theme-name", G_CALLBACK(on_gtk_theme_changed), this);
  }
  m_gnome = installed_settings(gnome_schema, color_scheme_key);
  if (m_gnome) {
    // GSettings promises change signals only for a key that was read while a handler was
    // connected. The apply() below does that read, as m_portal is still empty, so it has to come
    // after this line.
    g_signal_connect(m_gnome.get(), "changed::color-scheme", G_CALLBACK(on_gnome_changed), this);
  }
  apply();
  // The portal, on the session bus: asked once, then followed.
  m_cancel = adopt(g_cancellable_new());
  g_bus_get(
      G_BUS_TYPE_SESSION, m_cancel.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Owning the weak pointer from the first line frees it on every return, including failure
        // and cancellation.
        std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
        GError* raw = nullptr;
        GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw));
        GErrorPtr error(raw);
        auto self = weak->lock();
        // Without a session bus the local sources simply stay in charge.
        if (!self || !bus) {
          return;
        }
        self->m_bus = std::move(bus);
        // Subscribed before the Read call below, so a change made while the question is under way
        // is not missed.
        self->m_portal_signal =
            g_dbus_connection_signal_subscribe(self->m_bus.get(), portal_name, settings_interface, "SettingChanged",
                                               portal_path, appearance, G_DBUS_SIGNAL_FLAGS_NONE, on_portal_signal,
                                               new Weak(self), [](gpointer w) { delete static_cast<Weak*>(w); });
        // The reply must have the type "(v)", otherwise GDBus reports an error; the wait ends
        // after 5000 ms.
        g_dbus_connection_call(
            self->m_bus.get(), portal_name, portal_path, settings_interface, "Read",
            g_variant_new("(ss)", appearance, color_scheme_key), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000,
            self->m_cancel.get(),
            [](GObject* source, GAsyncResult* answer, gpointer asked) {
              std::unique_ptr<Weak> asker(static_cast<Weak*>(asked));
              GError* failed = nullptr;
              GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), answer, &failed));
              GErrorPtr owned(failed);
              guarded("the desktop's colour scheme", [&] {
                // A failed call leaves m_portal as it was, so an earlier signal's value is not
                // wiped out.
                if (auto scheme = asker->lock(); scheme && reply) {
                  GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
                  scheme->portal_answered(value.get());
                }
              });
            },
            new Weak(self));
      },
      new Weak(weak_from_this()));
}

void ColorScheme::portal_answered(GVariant* value) {
  // An empty result is stored too: if the portal goes from 1 to 0, the old dark preference is
  // dropped and apply() falls through to GNOME.
  m_portal = portal_scheme(value);
  apply();
}

std::optional<Theme> ColorScheme::from_gnome() const {
  if (!m_gnome) {
    return std::nullopt;
  }
  GCharPtr scheme(g_settings_get_string(m_gnome.get(), color_scheme_key));
  const std::string_view value = scheme ? scheme.get() : "";
  if (value == "prefer-dark") {
    return Theme::dark;
  }
  if (value == "prefer-light") {
    return Theme::light;
  }
  return std::nullopt;
}

// The last resort, so it must always decide. It uses the remembered desktop values, not the live
// GtkSettings, which apply() may have changed.
Theme ColorScheme::from_gtk() const {
  return m_prefers_dark || dark_theme_name(m_theme_name) ? Theme::dark : Theme::light;
}

void ColorScheme::apply() {
  const Theme theme = m_portal ? *m_portal : from_gnome().value_or(from_gtk());
  // Stored before the early return, so theme() is right even without a GtkSettings object.
  m_theme = theme;
  if (m_settings == nullptr) {
    return;
  }
  // Setting a property emits its notify signal synchronously, so on_gtk_theme_changed runs inside
  // this function. Without the flag it would record the light twin as the desktop's choice:
  // "Adwaita-dark" would become "Adwaita" in m_theme_name, and a later switch to dark could not
  // restore the original name.
  m_applying = true;
  const bool dark = theme == Theme::dark;
  // A light scheme under a "-dark" theme takes the theme's light twin; a
  // dark one asks any theme for its dark variant.
  const std::string name = !dark && dark_theme_name(m_theme_name) ? light_twin(m_theme_name) : m_theme_name;
  gchar* current = nullptr;
  g_object_get(m_settings, "gtk-theme-name", &current, nullptr);
  // The name is written only when it differs, and not when no theme name could be read.
  const bool rename = !name.empty() && (current == nullptr || name != current);
  g_free(current);
  if (rename) {
    g_object_set(m_settings, "gtk-theme-name", name.c_str(), nullptr);
  }
  g_object_set(m_settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  m_applying = false;
}

void ColorScheme::on_gnome_changed(GSettings*, const gchar*, gpointer data) {
  guarded("the desktop's colour scheme", [&] { static_cast<ColorScheme*>(data)->apply(); });
}

void ColorScheme::on_gtk_theme_changed(GObject*, GParamSpec*, gpointer data) {
  guarded("the desktop's colour scheme", [&] {
    auto* self = static_cast<ColorScheme*>(data);
    if (self->m_applying) {
      return;  // our own change
    }
    // The desktop chose another theme (XSETTINGS): that is the GTK source now.
    gchar* name = nullptr;
    g_object_get(self->m_settings, "gtk-theme-name", &name, nullptr);
    self->m_theme_name = name != nullptr ? name : "";
    g_free(name);
    self->apply();
  });
}

void ColorScheme::on_portal_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
  guarded("the desktop's colour scheme", [&] {
    auto self = static_cast<Weak*>(data)->lock();
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // "&s" borrows the strings from parameters, while "v" hands back a new reference, which owned
    // releases.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    GVariantPtr owned(value);
    // The subscription filters on the namespace but not on the key, so changes to other appearance
    // settings arrive here as well.
    if (self && std::string_view(space) == appearance && std::string_view(key) == color_scheme_key) {
      self->portal_answered(owned.get());
    }
  });
}

}  // namespace shellkit::gtk
