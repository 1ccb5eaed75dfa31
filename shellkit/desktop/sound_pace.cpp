/*
 * Measures the interval from the last admitted sound, so refused ones never extend it.
 */
#include "shellkit/desktop/sound_pace.h"

namespace shellkit::desktop {

bool SoundPace::admit(Clock::time_point now) {
  if (m_last && now - *m_last < m_interval) {
    return false;
  }
  m_last = now;
  return true;
}

}  // namespace shellkit::desktop
