#include "shellkit/gtk/desktop/gtk_identity.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <array>
#include <filesystem>

namespace shellkit::gtk {

namespace {

const gchar* root_accessible_name(AtkObject*) { return g_get_application_name(); }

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
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return;
  }
  const std::array candidates = {self.parent_path() / "share" / "icons",
                                 self.parent_path().parent_path() / "share" / "icons"};
  for (const auto& folder : candidates) {
    if (std::filesystem::is_directory(folder / "hicolor", ec)) {
      gtk_icon_theme_prepend_search_path(gtk_icon_theme_get_default(), folder.c_str());
      return;
    }
  }
}

}  // namespace shellkit::gtk
