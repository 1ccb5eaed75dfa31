#include "shellkit/gtk/desktop/gtk_identity.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

namespace {

const gchar* root_accessible_name(AtkObject*) { return g_get_application_name(); }

// What _NET_WM_ICON needs: a task switcher draws 48 to 128 pixels, title
// bars and panels 16 to 32.
constexpr std::array window_icon_sizes = {16, 24, 32, 48, 64, 128};

// The share/icons folder the program is shipped with (see add_program_icons).
std::optional<std::filesystem::path> find_program_icon_folder() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return std::nullopt;
  }
  const std::array candidates = {self.parent_path() / "share" / "icons",
                                 self.parent_path().parent_path() / "share" / "icons"};
  for (const auto& folder : candidates) {
    if (std::filesystem::is_directory(folder / "hicolor", ec)) {
      return folder;
    }
  }
  return std::nullopt;
}

// A PNG file's pixels, or null when it is missing or not a PNG.
GdkPixbuf* load_png(const std::filesystem::path& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) {
    return nullptr;
  }
  const GCharPtr bytes(contents);
  GObjectPtr<GdkPixbufLoader> loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) {
    return nullptr;
  }
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(contents), length, nullptr) != FALSE;
  if (gdk_pixbuf_loader_close(loader.get(), nullptr) == FALSE || !written) {
    return nullptr;
  }
  GdkPixbuf* pixels = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return pixels != nullptr ? GDK_PIXBUF(g_object_ref(pixels)) : nullptr;
}

}  // namespace

void set_application_name(const std::string& name) {
  if (name.empty()) {
    return;
  }
  g_set_application_name(name.c_str());
  // The root's class answers with the program name whatever name the object
  // is given; its class (kept for the process's life) answers with the
  // application's name instead.
  auto* root = static_cast<AtkObjectClass*>(g_type_class_ref(GTK_TYPE_TOPLEVEL_ACCESSIBLE));
  root->get_name = root_accessible_name;
}

void add_program_icons() {
  if (const auto& folder = program_icon_folder()) {
    gtk_icon_theme_prepend_search_path(gtk_icon_theme_get_default(), folder->c_str());
  }
}

const std::optional<std::filesystem::path>& program_icon_folder() {
  // Looked for once: the icon path, the windows' and the tray's icons need it.
  static const std::optional<std::filesystem::path> folder = find_program_icon_folder();
  return folder;
}

std::vector<GObjectPtr<GdkPixbuf>> application_icons(const std::string& name, std::span<const int> sizes) {
  // Our own PNGs, read as PNG: the icon theme would read its index and every
  // inherited theme's cache, and GdkPixbuf would load the MIME database to
  // tell what a file is, each for as long as the process lives.
  std::vector<std::filesystem::path> folders;
  if (const auto& folder = program_icon_folder()) {
    folders.push_back(*folder);
  }
  folders.push_back(std::filesystem::path(g_get_user_data_dir()) / "icons");
  for (const gchar* const* data = g_get_system_data_dirs(); *data != nullptr; ++data) {
    folders.push_back(std::filesystem::path(*data) / "icons");
  }
  std::vector<GObjectPtr<GdkPixbuf>> icons;
  for (const int size : sizes) {
    const std::string pixels = std::to_string(size);
    const std::string file = "hicolor/" + pixels + "x" + pixels + "/apps/" + name + ".png";
    for (const auto& folder : folders) {
      if (GdkPixbuf* icon = load_png(folder / file)) {
        icons.push_back(adopt(icon));
        break;
      }
    }
  }
  return icons;
}

void set_window_icons(const std::string& name) {
  const auto icons = application_icons(name, window_icon_sizes);
  GList* list = nullptr;
  for (const auto& icon : icons) {
    list = g_list_append(list, icon.get());
  }
  if (list == nullptr) {
    return;  // not installed: windows keep the desktop's generic icon
  }
  gtk_window_set_default_icon_list(list);  // takes its own references
  g_list_free(list);
}

}  // namespace shellkit::gtk
