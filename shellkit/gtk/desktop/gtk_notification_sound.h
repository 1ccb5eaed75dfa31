#pragma once
// The message sound the application plays itself, where the desktop's
// notification server plays none: the freedesktop sound theme's
// "message-new-instant" through libcanberra, which goes to the desktop's
// sound server (PulseAudio, or PipeWire's PulseAudio service) or to ALSA.
//
// libcanberra is loaded (dlopen) when the first sound is played, never
// before: a run that shows no message, or has sounds off, never reads it,
// nor connects to a sound server. Without the library, a sound server or a
// device, or without the theme's sound, nothing is heard and nothing is
// reported: a sound that cannot be played is dropped.
//
// Playing runs on a worker thread of its own (connecting to the sound
// server and decoding the sound take a while); the caller never waits.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "shellkit/desktop/sound_pace.h"

namespace shellkit::gtk {

class NotificationSound {
 public:
  // application_id: the application's identifier (its desktop entry's
  // name); application_name: its name, as the sound server lists the
  // application playing.
  NotificationSound(std::string application_id, std::string application_name);
  ~NotificationSound();
  NotificationSound(const NotificationSound&) = delete;
  NotificationSound& operator=(const NotificationSound&) = delete;

  // Sounds on (the start) or off. Any thread.
  void set_enabled(bool enabled) { m_enabled.store(enabled); }
  bool enabled() const { return m_enabled.load(); }

  // UI thread: plays the sound, unless sounds are off or one was played
  // less than a second ago. Returns at once.
  void play();

 private:
  void work();

  const std::string m_application_id;
  const std::string m_application_name;
  std::atomic<bool> m_enabled{true};
  desktop::SoundPace m_pace;  // the UI thread's

  std::mutex m_mutex;  // guards the three below
  std::condition_variable m_wake;
  unsigned m_waiting = 0;  // sounds to play
  bool m_stopping = false;
  std::thread m_worker;  // started by the first sound (UI thread)
};

}  // namespace shellkit::gtk
