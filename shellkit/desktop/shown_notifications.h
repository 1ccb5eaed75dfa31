#pragma once
// Which of the notifications we sent the server still shows: its id for each
// identifier (the destination's JSON) and back. Bounded: beyond the limit the
// entry shown longest ago is forgotten (a later notification with its
// identifier then shows beside it rather than replacing it).
//
// Not thread-safe: the freedesktop bridge keeps it on the UI thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace shellkit::desktop {

class ShownNotifications {
 public:
  explicit ShownNotifications(std::size_t limit = 1024) : m_limit(limit) {}

  // The server's id of a notification with this identifier that it still shows.
  std::optional<std::uint32_t> server_id(std::string_view identifier) const;
  // The identifier of the server's notification id, if we sent it.
  std::optional<std::string> identifier(std::uint32_t server_id) const;
  // The server shows the notification with this identifier under this id;
  // whatever either was mapped to before is forgotten.
  void shown(std::uint32_t server_id, std::string identifier);
  // The server closed it.
  void forget(std::uint32_t server_id);
  std::size_t size() const { return m_by_id.size(); }

 private:
  struct Entry {
    std::string identifier;
    std::uint64_t age;  // order of showing
  };
  std::size_t m_limit;
  std::uint64_t m_next_age = 0;
  std::unordered_map<std::uint32_t, Entry> m_by_id;
  std::unordered_map<std::string, std::uint32_t> m_by_identifier;
  std::map<std::uint64_t, std::uint32_t> m_by_age;
};

}  // namespace shellkit::desktop
