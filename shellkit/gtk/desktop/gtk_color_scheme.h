#pragma once
// The desktop's colour scheme from one source, applied to the whole
// program, and followed live:
//
// 1. the freedesktop Settings portal's org.freedesktop.appearance
//    color-scheme (1 dark, 2 light), where xdg-desktop-portal answers;
// 2. else GNOME's org.gnome.desktop.interface color-scheme (prefer-dark,
//    prefer-light), where that schema is installed;
// 3. else the GTK theme: its dark variant (gtk-application-prefer-dark-theme,
//    or a theme named "...-dark").
//
// "No preference" at one source (portal 0, GNOME "default") hands on to the
// next. The scheme found is set on the program's GtkSettings: the dark
// variant preference (and, for light under a "-dark" theme, the theme's
// light twin). GTK's widgets (menu bar, bars, prompts) draw with it, and
// WebKitGTK's web views take their prefers-color-scheme from the same
// settings, so widgets, pages and theme() always agree.
//
// UI thread only, after gtk_init. Nothing blocks: the portal answers later,
// and its answer (and every change) is applied when it comes.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shellkit/app/backend.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

class ColorScheme : public std::enable_shared_from_this<ColorScheme> {
 public:
  // Reads and applies the scheme, and starts following its sources.
  static std::shared_ptr<ColorScheme> follow();
  ~ColorScheme();
  ColorScheme(const ColorScheme&) = delete;
  ColorScheme& operator=(const ColorScheme&) = delete;

  Theme theme() const { return m_theme; }

 private:
  ColorScheme() = default;
  void start();
  void apply();
  std::optional<Theme> from_gnome() const;
  Theme from_gtk() const;
  void portal_answered(GVariant* value);

  static void on_gnome_changed(GSettings*, const gchar*, gpointer data);
  static void on_gtk_theme_changed(GObject*, GParamSpec*, gpointer data);
  static void on_portal_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                               GVariant* parameters, gpointer data);

  GtkSettings* m_settings = nullptr;  // GTK's own, for the program's life
  GObjectPtr<GSettings> m_gnome;
  GObjectPtr<GDBusConnection> m_bus;
  GObjectPtr<GCancellable> m_cancel;
  guint m_portal_signal = 0;
  std::optional<Theme> m_portal;  // the portal's stated preference
  // The GTK theme as the desktop set it, before this program's change.
  std::string m_theme_name;
  bool m_prefers_dark = false;
  bool m_applying = false;
  Theme m_theme = Theme::light;
};

}  // namespace shellkit::gtk
