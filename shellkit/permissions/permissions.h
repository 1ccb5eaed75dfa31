#pragma once
// What a page may use of the desktop's devices and services (camera,
// microphone, screen, location, notifications, clipboard), and the user's
// answers, remembered per origin for the run of the application only.
//
// Only a page the access rules admit (page_is_admitted) is ever asked
// about; every other page is refused without a prompt.
//
// Threading: any thread (one mutex, held briefly).

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace shellkit {

enum class PermissionKind {
  camera,
  microphone,
  camera_and_microphone,
  screen,
  geolocation,
  notifications,
  clipboard,
  // The names of the media devices: given with a camera or microphone
  // answer, never asked about on its own.
  device_list,
};

enum class PermissionVerdict { allow, deny, ask };

// "camera", "microphone", ...: how the kind is named in texts and tests.
std::string_view permission_kind_name(PermissionKind kind);

class PermissionMemory {
 public:
  // admitted: whether the asking page passes the access rules.
  PermissionVerdict decide(bool admitted, const std::string& origin, PermissionKind kind) const;
  void remember(const std::string& origin, PermissionKind kind, bool allowed);
  std::optional<bool> answer(const std::string& origin, PermissionKind kind) const;

 private:
  mutable std::mutex m_mutex;
  std::map<std::pair<std::string, PermissionKind>, bool> m_answers;
};

}  // namespace shellkit
