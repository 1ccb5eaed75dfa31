#include "shellkit/gtk/window/gtk_application_menus.h"

#include <utility>

namespace shellkit::gtk {

ApplicationMenus::ApplicationMenus(GtkApplication* app, MenuBar::Activation on_activate)
    : m_app(app), m_on_activate(std::move(on_activate)) {}

ApplicationMenus::~ApplicationMenus() { clear(); }

std::expected<std::unique_ptr<MenuBar>, std::string> ApplicationMenus::build(const Menu& menu) const {
  return MenuBar::build(menu, m_on_activate);
}

std::expected<std::unique_ptr<MenuBar>, std::string> ApplicationMenus::install(const Menu& menu) {
  auto bar = build(menu);
  if (bar) {
    (*bar)->install(m_app);
  }
  return bar;
}

Status ApplicationMenus::set_application_bar(const Menu& menu) {
  auto bar = build(menu);
  if (!bar) {
    return std::unexpected(bar.error());
  }
  if (m_bar) {
    m_bar->uninstall();
  }
  m_bar = std::move(*bar);
  m_bar->install(m_app);
  return {};
}

Status ApplicationMenus::popup(const Menu& menu, GtkWidget* anchor, std::optional<Position> position) {
  auto built = build(menu);
  if (!built) {
    return std::unexpected(built.error());
  }
  // One pop-up at a time: the previous one goes with its actions.
  close_popup();
  m_popup_bar = std::move(*built);
  m_popup_bar->install(m_app);
  m_popup = gtk_menu_new_from_model(m_popup_bar->model());
  // The menu goes with the window it is attached to; the pointer clears then.
  g_object_add_weak_pointer(G_OBJECT(m_popup), reinterpret_cast<gpointer*>(&m_popup));
  gtk_menu_attach_to_widget(GTK_MENU(m_popup), anchor, nullptr);
  if (position) {
    const GdkRectangle at{position->x, position->y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(m_popup), gtk_widget_get_window(anchor), &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(m_popup), nullptr);
  }
  return {};
}

void ApplicationMenus::close_popup() {
  if (m_popup != nullptr) {
    // Its weak pointer goes first: were the old pop-up finalized later, it
    // would clear the slot of the next one.
    g_object_remove_weak_pointer(G_OBJECT(m_popup), reinterpret_cast<gpointer*>(&m_popup));
    gtk_widget_destroy(m_popup);
    m_popup = nullptr;
  }
}

void ApplicationMenus::clear() {
  close_popup();
  m_popup_bar.reset();
  m_bar.reset();
}

}  // namespace shellkit::gtk
