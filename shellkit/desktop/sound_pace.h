#pragma once
// How often the application's own notification sound may play: at most once
// per interval, however many messages arrive (a burst of them is heard once,
// not as a rattle). A sound refused here is dropped, not put off.
//
// Not thread-safe: its owner keeps it on one thread.

#include <chrono>
#include <optional>

namespace shellkit::desktop {

class SoundPace {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SoundPace(Clock::duration interval = std::chrono::seconds(1)) : m_interval(interval) {}

  // Whether a sound may play at now; if so, it counts as played then.
  bool admit(Clock::time_point now);

 private:
  Clock::duration m_interval;
  std::optional<Clock::time_point> m_last;
};

}  // namespace shellkit::desktop
