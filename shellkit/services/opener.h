#pragma once
// System-open: opens web URLs in the desktop's default handler, on a page's
// request (within the open scope of the access rules) and for links the page
// wants shown outside (its link script). A page's request must follow a click
// or key press of the user's in its window within open_gesture_window, and a
// window hands on at most DownloadPace::per_second addresses a second. The
// shell's own uses (App::open_external) are not paced.

#include <chrono>
#include <string_view>

#include "shellkit/app/app.h"

namespace shellkit::services {

inline constexpr std::chrono::seconds open_gesture_window{1};
inline constexpr std::string_view open_needs_gesture =
    "opening an address needs a click or key press of the user's in the window within the last second";
inline constexpr std::string_view open_too_fast = "a window opens at most 5 addresses a second";

enum class LinkScript { off, on };

class Opener final : public Service {
 public:
  explicit Opener(LinkScript link_script) : m_link_script(link_script) {}
  std::string_view name() const override { return "opener"; }
  std::vector<std::string> page_scripts() const override;
  // The service's page-callable operations.
  static std::span<const Operation> table();
  std::span<const Operation> operations() const override { return table(); }

 private:
  LinkScript m_link_script;
};

}  // namespace shellkit::services
