/*
 * Keeps a short queue of recent navigation actions and matches downloads to it by exact address,
 * newest first; an address without a noted action counts as not asked for.
 */
#include "shellkit/downloads/download_gestures.h"

namespace shellkit {

void DownloadGestures::note(std::string uri, bool user_gesture, bool redirect, std::chrono::nanoseconds now) {
  if (redirect && !m_actions.empty()) {
    user_gesture = m_actions.back().user_gesture;
  }
  m_actions.push_back({std::move(uri), user_gesture, now});
  while (m_actions.size() > kept) {
    m_actions.pop_front();
  }
}

bool DownloadGestures::take(std::string_view uri, std::chrono::nanoseconds now) {
  for (auto it = m_actions.rbegin(); it != m_actions.rend(); ++it) {
    if (it->uri == uri) {
      const bool asked = it->user_gesture && now - it->at <= kept_for;
      // base() points one past the element a reverse iterator names, hence the step with next.
      m_actions.erase(std::next(it).base());
      return asked;
    }
  }
  return false;
}

}  // namespace shellkit
