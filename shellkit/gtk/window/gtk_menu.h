#pragma once
// The application menu on GTK: a GMenu model with one application action
// per item. Each window shows the model in a menu bar of its own
// (NativeWindow::set_menu_model), so a menu set after a window exists
// reaches it too.

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shellkit/gtk/gtk_handles.h"
#include "shellkit/menu/menu_model.h"

namespace shellkit::gtk {

// The GTK accelerator strings for a portable accelerator, the preferred one
// first ("CmdOrCtrl+," gives "<Primary>comma"; "CmdOrCtrl+Plus" also answers
// to the = key and the keypad, as zoom keys do in browsers). An unknown key is
// an error.
std::expected<std::vector<std::string>, std::string> gtk_accelerators(const Accelerator& accelerator);

// A picture's pixels as GDK's (shared with the picture, not copied).
GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image);

class MenuBar {
 public:
  // Called on the UI thread with the item the user chose, text or predefined.
  using Activation = std::function<void(const MenuItem& item)>;

  // Builds the model and the actions; nothing is installed yet.
  static std::expected<std::unique_ptr<MenuBar>, std::string> build(const Menu& menu, Activation on_activate);
  ~MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // Adds the actions and their accelerators to the application.
  void install(GtkApplication* app);
  // Removes the actions and accelerators; the caller then installs another bar.
  void uninstall();

  GMenuModel* model() const { return G_MENU_MODEL(m_model.get()); }

 private:
  struct Action {
    MenuBar* owner;
    MenuItem item;
    std::string name;  // without the "app." prefix
    std::vector<std::string> accelerators;
    GObjectPtr<GSimpleAction> action;
    SignalConnection activation;
  };

  explicit MenuBar(Activation on_activate);
  std::expected<void, std::string> append_items(GMenu* target, const std::vector<MenuItem>& items);
  std::expected<GMenuItem*, std::string> make_item(const MenuItem& item);
  static void on_action(GSimpleAction* action, GVariant* parameter, gpointer data);

  Activation m_on_activate;
  GObjectPtr<GMenu> m_model;
  std::vector<std::unique_ptr<Action>> m_actions;
  // Each picture shown by the bar's items, once, at the size menus show
  // icons (keyed by its bytes, which every copy of a picture shares).
  std::map<const void*, GObjectPtr<GdkPixbuf>> m_icons;
  GObjectPtr<GtkApplication> m_app;
};

}  // namespace shellkit::gtk
