#pragma once
// How fast a window may start downloads: at most `per_second` in any one
// second, so a page cannot fill the download folder in a burst.
//
// Not thread-safe: the UI thread.

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>

#include "shellkit/support/window_id.h"

namespace shellkit {

class DownloadPace {
 public:
  static constexpr std::size_t per_second = 5;

  // Whether the window may start one now; counts it when it may.
  bool admit(WindowId window, std::chrono::nanoseconds now);
  void forget(WindowId window) { m_starts.erase(window); }

 private:
  std::map<WindowId, std::deque<std::chrono::nanoseconds>> m_starts;
};

}  // namespace shellkit
