/*
 * Goes through the app's windows once, retrying those on the offline page and reloading those
 * whose page fails the responsiveness check.
 */
#include "src/offline/resume.h"

#include "shellkit/url/url.h"
#include "src/offline/page.h"

namespace kestrune::offline {

void recover_after_resume(const shellkit::AppHandle& app) {
  for (const auto& window : app->windows()) {
    if (const auto target = offline_retry_target(window)) {
      if (const auto url = shellkit::url::Url::parse(*target)) {
        (void)window.navigate(*url);  // the offline page's retry, without its wait
      }
      continue;
    }
    // The answer comes later, so the callback holds a weak pointer and the window's id; if either
    // is gone by then, nothing happens.
    window.check_responsive(responsive_wait, [weak = std::weak_ptr<shellkit::App>(app), id = window.id()](bool ok) {
      const auto owner = weak.lock();
      if (ok || !owner) {
        return;
      }
      if (const auto stuck = owner->get_window(id)) {
        (void)stuck->reload();
      }
    });
  }
}

}  // namespace kestrune::offline
