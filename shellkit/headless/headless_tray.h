#pragma once
// The desktop's tray as the headless backend models it: a host that is there
// or not (the panel may stop and start again), the icons it shows with
// everything they show, and the test's clicks on them. A check item's mark
// flips before its choice is reported, as a real tray's menu does.

#include <functional>
#include <map>
#include <string>

#include "shellkit/desktop/tray_host.h"

namespace shellkit::headless {

class HeadlessTray final : public TrayHost {
 public:
  using Post = std::function<void(std::function<void()>)>;
  // Answers of add go through post (the UI queue), as a real tray answers later.
  explicit HeadlessTray(Post post) : m_post(std::move(post)) {}

  void on_input(ClickHandler clicked, MenuItemHandler chosen) override;
  void add(TrayIconId id, const TrayIcon& icon, Done done) override;
  void update(TrayIconId id, const TrayIcon& icon) override;
  void remove(TrayIconId id) override;

  // --- The test plays the desktop ---
  struct Shown {
    TrayIcon icon;
    int registrations = 1;  // how often the icon was announced to a host
    int updates = 0;        // how often it was given anew (update)
  };
  // The icons in the tray now.
  const std::map<TrayIconId, Shown>& icons() const { return m_icons; }
  const Shown* icon(TrayIconId id) const;
  // How many of them pages made (all but the program's own, app_tray_icon_id).
  std::size_t page_icons() const { return m_icons.size() - (m_icons.contains(app_tray_icon_id) ? 1 : 0); }
  // The host goes (no new icon is taken, but those that wait for a host are
  // kept) and comes back (every icon is announced to it again, and those
  // that waited are shown).
  void set_host_present(bool present);
  // A click on the icon; false when it is not there.
  bool click(TrayIconId id, TrayClick click);
  // The user chooses the (enabled) menu item with that label, at any depth;
  // false when the icon's menu has none.
  bool choose(TrayIconId id, const std::string& label);

 private:
  Post m_post;
  ClickHandler m_clicked;
  MenuItemHandler m_chosen;
  bool m_present = true;
  std::map<TrayIconId, Shown> m_icons;
  struct Waiting {
    TrayIcon icon;
    Done done;
  };
  std::map<TrayIconId, Waiting> m_waiting;  // icons kept for a host to come
};

}  // namespace shellkit::headless
