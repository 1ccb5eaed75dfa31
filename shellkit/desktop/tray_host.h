#pragma once
// The desktop's tray (the panel's status area), as the framework sees it:
// icons with a title, a tooltip, a picture, a menu and a visibility, and the
// clicks on them. A backend that can reach one offers it
// (Backend::tray_host); the GTK backend's speaks the StatusNotifierItem
// protocol on the session bus (the icon's menu as com.canonical.dbusmenu),
// registered with the desktop's org.kde.StatusNotifierWatcher.
//
// Threading: every method is called on the UI thread and every callback is
// made there. No call blocks: add answers through its callback.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shellkit/image/image.h"
#include "shellkit/menu/menu_model.h"

namespace shellkit {

using TrayIconId = std::uint64_t;

// What add answers when the desktop has no tray.
inline constexpr char no_tray_host_error[] =
    "no tray host: nothing on the session bus shows tray icons (org.kde.StatusNotifierWatcher is missing)";

// Everything an icon shows. Menu items report their ids (MenuItem::id) when
// chosen; a check item's mark is flipped by the tray before it reports.
struct TrayIcon {
  std::string title;
  std::string tooltip;
  std::optional<RgbaImage> picture;
  bool visible = true;
  // A left click shows the menu (when there is one) instead of reporting a click.
  bool menu_on_left_click = true;
  std::optional<Menu> menu;
  // Where the tray may write the picture as a file for hosts that read
  // icons by name.
  std::filesystem::path icon_folder;
  // Without a picture: the application's own icon, by its name in the icon
  // theme and as pixels for hosts that do not find it there.
  bool application_icon = false;
  // The icon asks for the user's attention (NeedsAttention): hosts show its
  // attention picture, the icon with a dot.
  bool needs_attention = false;
  // Kept while the desktop has no tray (add answers no_tray_host_error
  // once) and shown when one appears.
  bool wait_for_host = false;
};

// The id of the program's own icon (services/app_tray.h); pages' icons never
// get it.
inline constexpr TrayIconId app_tray_icon_id = ~TrayIconId{0};

struct TrayClick {
  enum class Button { left, middle, right };
  Button button = Button::left;
  // Where the host says the click was, desktop pixels (0, 0 when it does not say).
  int x = 0;
  int y = 0;
};

class TrayHost {
 public:
  virtual ~TrayHost() = default;

  using Done = std::function<void(std::expected<void, std::string>)>;
  using ClickHandler = std::function<void(TrayIconId, const TrayClick&)>;
  using MenuItemHandler = std::function<void(TrayIconId, const std::string& item_id)>;

  // Set once, before the first add.
  virtual void on_input(ClickHandler clicked, MenuItemHandler chosen) = 0;
  // Puts an icon in the tray; done with an error naming what is missing
  // when the desktop has no tray to show it in. The icon stays (and comes
  // back when the desktop's tray restarts) until remove. An icon that waits
  // for a host (TrayIcon::wait_for_host) hears no_tray_host_error once, and
  // success later when a tray appears and shows it.
  virtual void add(TrayIconId id, const TrayIcon& icon, Done done) = 0;
  // Shows what changed; nothing for an icon that is not there.
  virtual void update(TrayIconId id, const TrayIcon& icon) = 0;
  virtual void remove(TrayIconId id) = 0;
};

}  // namespace shellkit
