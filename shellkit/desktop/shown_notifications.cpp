/*
 * Keeps three maps in step: by server id, by identifier, and by age for eviction. An entry sits in
 * all three or in none, which shown and forget, the only writers, maintain. Lookups return copies,
 * so a result outlives later changes.
 */
#include "shellkit/desktop/shown_notifications.h"

namespace shellkit::desktop {

std::optional<std::uint32_t> ShownNotifications::server_id(std::string_view identifier) const {
  const auto it = m_by_identifier.find(std::string(identifier));
  if (it == m_by_identifier.end()) {
    return std::nullopt;
  }
  return it->second;
}

std::optional<std::string> ShownNotifications::identifier(std::uint32_t server_id) const {
  const auto it = m_by_id.find(server_id);
  if (it == m_by_id.end()) {
    return std::nullopt;
  }
  return it->second.identifier;
}

void ShownNotifications::shown(std::uint32_t server_id, std::string identifier) {
  // Both old mappings go first, since emplace below would leave an existing key unchanged.
  forget(server_id);
  if (const auto earlier = m_by_identifier.find(identifier); earlier != m_by_identifier.end()) {
    forget(earlier->second);
  }
  while (!m_by_age.empty() && m_by_id.size() >= m_limit) {
    forget(m_by_age.begin()->second);
  }
  if (m_limit == 0) {
    return;
  }
  const auto age = m_next_age++;
  m_by_identifier.emplace(identifier, server_id);
  m_by_id.emplace(server_id, Entry{std::move(identifier), age});
  m_by_age.emplace(age, server_id);
}

void ShownNotifications::forget(std::uint32_t server_id) {
  const auto it = m_by_id.find(server_id);
  if (it == m_by_id.end()) {
    return;
  }
  // The m_by_id entry goes last, because the other two erasures read their keys from it.
  m_by_identifier.erase(it->second.identifier);
  m_by_age.erase(it->second.age);
  m_by_id.erase(it);
}

}  // namespace shellkit::desktop
