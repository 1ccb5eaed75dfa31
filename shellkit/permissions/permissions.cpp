/*
 * Turns a page's request into allow, deny or ask, using a map of earlier answers keyed by origin
 * and kind. An answer stored by remember settles later calls of decide for the same pair.
 */
#include "shellkit/permissions/permissions.h"

namespace shellkit {

std::string_view permission_kind_name(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::camera: return "camera";
    case PermissionKind::microphone: return "microphone";
    case PermissionKind::camera_and_microphone: return "camera_and_microphone";
    case PermissionKind::screen: return "screen";
    case PermissionKind::geolocation: return "geolocation";
    case PermissionKind::notifications: return "notifications";
    case PermissionKind::clipboard: return "clipboard";
    case PermissionKind::device_list: return "device_list";
  }
  return "unknown";
}

PermissionVerdict PermissionMemory::decide(bool admitted, const std::string& origin, PermissionKind kind) const {
  // Opaque origins are all written "null", so an answer stored under that name would be shared by
  // unrelated pages.
  if (!admitted || origin.empty() || origin == "null") {
    return PermissionVerdict::deny;
  }
  if (kind == PermissionKind::device_list) {
    // Device names go with a capture device the user allowed.
    for (const auto media :
         {PermissionKind::camera, PermissionKind::microphone, PermissionKind::camera_and_microphone}) {
      // Comparing with true skips both a refusal and a missing answer.
      if (answer(origin, media) == true) {
        return PermissionVerdict::allow;
      }
    }
    return PermissionVerdict::deny;
  }
  if (const auto known = answer(origin, kind)) {
    return *known ? PermissionVerdict::allow : PermissionVerdict::deny;
  }
  return PermissionVerdict::ask;
}

void PermissionMemory::remember(const std::string& origin, PermissionKind kind, bool allowed) {
  // decide derives this kind from the capture answers, so a stored one would never be read there.
  if (kind == PermissionKind::device_list) {
    return;
  }
  std::lock_guard lock(m_mutex);
  // A later answer replaces the earlier one.
  m_answers[{origin, kind}] = allowed;
}

std::optional<bool> PermissionMemory::answer(const std::string& origin, PermissionKind kind) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_answers.find({origin, kind});
  if (found == m_answers.end()) {
    return std::nullopt;
  }
  return found->second;
}

}  // namespace shellkit
