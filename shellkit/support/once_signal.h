#pragma once
// Something that happens once in a run (the first character typed in a
// page): the callbacks given before it run when it happens, those given
// after run at once. One thread only (the UI thread).

#include <functional>
#include <utility>
#include <vector>

namespace shellkit {

class OnceSignal {
 public:
  void then(std::function<void()> callback) {
    if (m_happened) {
      callback();
    } else {
      m_waiting.push_back(std::move(callback));
    }
  }

  void start() {
    if (m_happened) {
      return;
    }
    m_happened = true;
    // A callback may add another; that one runs at once.
    for (auto& callback : std::exchange(m_waiting, {})) {
      callback();
    }
  }

 private:
  bool m_happened = false;
  std::vector<std::function<void()>> m_waiting;
};

}  // namespace shellkit
