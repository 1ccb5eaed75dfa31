/*
 * Keeps each window's admitted start times, oldest first, and drops those a second old before
 * testing for room, so refused attempts are never counted.
 */
#include "shellkit/downloads/download_pace.h"

namespace shellkit {

bool DownloadPace::admit(WindowId window, std::chrono::nanoseconds now) {
  auto& starts = m_starts[window];
  while (!starts.empty() && now - starts.front() >= std::chrono::seconds(1)) {
    starts.pop_front();
  }
  if (starts.size() >= per_second) {
    return false;
  }
  starts.push_back(now);
  return true;
}

}  // namespace shellkit
