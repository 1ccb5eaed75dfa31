#include "shellkit/gtk/desktop/gtk_notification_sound.h"

#include <canberra.h>

#include <utility>

#include "shellkit/support/shared_library.h"

namespace shellkit::gtk {

namespace {

constexpr char library_name[] = "libcanberra.so.0";
constexpr char event_id[] = "message-new-instant";  // the freedesktop sound theme's name
constexpr char event_description[] = "New message";

// The few functions of libcanberra the sound needs, looked up in the
// library once it is loaded.
struct Canberra {
  decltype(&ca_context_create) create = nullptr;
  decltype(&ca_context_destroy) destroy = nullptr;
  decltype(&ca_context_change_props) change_props = nullptr;
  decltype(&ca_context_play) play = nullptr;
};

// Loads libcanberra; false when it is not there. The library stays loaded
// for the rest of the run (its sound server connection has threads of its own).
bool load(Canberra& canberra) {
  const auto library = support::open_library("libcanberra", library_name);
  if (!library) {
    return false;
  }
  using support::find_function;
  return find_function(*library, "ca_context_create", canberra.create) &&
         find_function(*library, "ca_context_destroy", canberra.destroy) &&
         find_function(*library, "ca_context_change_props", canberra.change_props) &&
         find_function(*library, "ca_context_play", canberra.play);
}

}  // namespace

NotificationSound::NotificationSound(std::string application_id, std::string application_name)
    : m_application_id(std::move(application_id)), m_application_name(std::move(application_name)) {}

NotificationSound::~NotificationSound() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_one();
  if (m_worker.joinable()) {
    m_worker.join();
  }
}

void NotificationSound::play() {
  if (!enabled() || !m_pace.admit(desktop::SoundPace::Clock::now())) {
    return;
  }
  {
    const std::lock_guard lock(m_mutex);
    m_waiting += 1;
  }
  if (!m_worker.joinable()) {
    m_worker = std::thread([this] { work(); });
  }
  m_wake.notify_one();
}

void NotificationSound::work() {
  Canberra canberra;
  ca_context* context = nullptr;
  // Set up at the first sound; without it every sound is dropped.
  if (load(canberra) && canberra.create(&context) == CA_SUCCESS) {
    (void)canberra.change_props(context, CA_PROP_APPLICATION_NAME, m_application_name.c_str(), CA_PROP_APPLICATION_ID,
                                m_application_id.c_str(), nullptr);
  } else {
    context = nullptr;
  }
  for (;;) {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_stopping || m_waiting > 0; });
    if (m_stopping) {
      break;
    }
    m_waiting = 0;  // those waiting together are one sound
    lock.unlock();
    if (context != nullptr) {
      // An error (no sound server or device, no such sound) drops the sound.
      (void)canberra.play(context, 0, CA_PROP_EVENT_ID, event_id, CA_PROP_EVENT_DESCRIPTION, event_description,
                          CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
    }
  }
  if (context != nullptr) {
    canberra.destroy(context);
  }
}

}  // namespace shellkit::gtk
