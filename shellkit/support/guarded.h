#pragma once
// A value behind one mutex that remembers a holder which failed.
//
// A holder "fails" when the function it runs under the lock throws. The lock
// is then marked damaged for good, as a poisoned mutex would be: every later
// access is refused with Damaged and callers skip their work. Nothing repairs
// the mark.

#include <expected>
#include <mutex>
#include <type_traits>
#include <utility>

namespace shellkit {

struct Damaged {};

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : m_value(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs fn(T&) under the lock. Damaged when an earlier holder failed; an
  // exception from fn damages the lock and propagates.
  template <typename Fn>
  auto with(Fn&& fn) -> std::expected<std::invoke_result_t<Fn, T&>, Damaged> {
    std::lock_guard lock(m_mutex);
    if (m_damaged) {
      return std::unexpected(Damaged{});
    }
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<Fn, T&>>) {
        std::forward<Fn>(fn)(m_value);
        return {};
      } else {
        return std::forward<Fn>(fn)(m_value);
      }
    } catch (...) {
      m_damaged = true;
      throw;
    }
  }

  bool damaged() const {
    std::lock_guard lock(m_mutex);
    return m_damaged;
  }

 private:
  mutable std::mutex m_mutex;
  bool m_damaged = false;
  T m_value{};
};

}  // namespace shellkit
