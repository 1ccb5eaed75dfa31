// The pace of the application's own message sound: one per second at most,
// a burst heard once, and a sound refused is dropped rather than put off.

#include "shellkit/desktop/sound_pace.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using shellkit::desktop::SoundPace;

TEST(SoundPace, OnePerSecondHoweverManyArrive) {
  SoundPace pace;
  const auto start = SoundPace::Clock::time_point() + 100s;
  struct Case {
    std::chrono::milliseconds at;
    bool heard;
  };
  const Case cases[] = {
      {0ms, true},                      // the first
      {0ms, false},                     // the same moment
      {400ms, false},                   // a burst
      {999ms, false},                   // still within the second
      {1000ms, true},                   // a second after the last one heard
      {1500ms, false},                  // refused ones do not count: still the one at 1000
      {2000ms, true},  {9000ms, true},  // after a quiet while
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pace.admit(start + c.at), c.heard) << c.at.count() << " ms";
  }
}

}  // namespace
