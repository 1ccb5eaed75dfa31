/*
 * Hashes event keys and keeps the queue of handled keys in step with its index of counts.
 */
#include "src/notifications/event_keys.h"

#include <functional>
#include <string_view>

namespace kestrune::notifications {

std::size_t EventKeyHash::operator()(EventKeyView key) const noexcept {
  const std::size_t account = std::hash<std::string_view>{}(key.first);
  const std::size_t event = std::hash<std::string_view>{}(key.second);
  // boost::hash_combine's mix: the two parts are not interchangeable.
  return account ^ (event + 0x9e3779b97f4a7c15ULL + (account << 6) + (account >> 2));
}

void RememberedKeys::push_back(EventKey key) {
  // Counted before the next line moves the key away.
  ++m_index[key];
  m_queue.push_back(std::move(key));
}

void RememberedKeys::pop_front() {
  // A key queued twice drops from 2 to 1 here and stays contained.
  const auto it = m_index.find(m_queue.front());
  if (--it->second == 0) {
    m_index.erase(it);
  }
  m_queue.pop_front();
}

}  // namespace kestrune::notifications
