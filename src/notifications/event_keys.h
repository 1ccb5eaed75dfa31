#pragma once
// Event keys, (account id, event id), and the two tables of them that the
// de-duplication keeps: the keys under way (a set) and the keys handled (a
// first-in-first-out queue with an index beside it, so that membership is
// one hash look-up however full the queue is).

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kestrune::notifications {

// (account id, event id), compared byte for byte.
using EventKey = std::pair<std::string, std::string>;
// The same, looked up without copying the strings.
using EventKeyView = std::pair<std::string_view, std::string_view>;

struct EventKeyHash {
  using is_transparent = void;
  std::size_t operator()(EventKeyView key) const noexcept;
  std::size_t operator()(const EventKey& key) const noexcept { return (*this)(EventKeyView(key.first, key.second)); }
};

struct EventKeyEqual {
  using is_transparent = void;
  static EventKeyView view(const EventKey& key) { return {key.first, key.second}; }
  static EventKeyView view(EventKeyView key) { return key; }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const noexcept {
    return view(a) == view(b);
  }
};

using EventKeySet = std::unordered_set<EventKey, EventKeyHash, EventKeyEqual>;

// A queue of keys, oldest first, that answers contains() in O(1). A key may
// be queued more than once; it counts as contained until its last copy leaves.
class RememberedKeys {
 public:
  void push_back(EventKey key);
  // The oldest key leaves. Not on an empty queue.
  void pop_front();
  bool contains(EventKeyView key) const { return m_index.contains(key); }
  std::size_t size() const { return m_queue.size(); }
  bool empty() const { return m_queue.empty(); }
  const EventKey& front() const { return m_queue.front(); }
  const std::deque<EventKey>& keys() const { return m_queue; }

 private:
  std::deque<EventKey> m_queue;
  std::unordered_map<EventKey, std::size_t, EventKeyHash, EventKeyEqual> m_index;  // copies of each key in the queue
};

}  // namespace kestrune::notifications
