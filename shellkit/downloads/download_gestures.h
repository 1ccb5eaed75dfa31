#pragma once
// Which downloads a user asked for. The engine says of each navigation
// action (a link followed, a form sent, a frame's address set) whether a
// user gesture started it, but neither which frame it comes from nor, when
// it turns into a download, which action that was. The actions are noted as
// they come, and a download takes the latest one for its address: it was
// asked for by the user only when that action had a gesture. A redirect
// keeps the gesture of the action it continues.
//
// Not thread-safe: one owner (the window, on the UI thread).

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace shellkit {

class DownloadGestures {
 public:
  // How many recent actions are kept, and for how long.
  static constexpr std::size_t kept = 16;
  static constexpr std::chrono::seconds kept_for{60};

  void note(std::string uri, bool user_gesture, bool redirect, std::chrono::nanoseconds now);
  // Whether the latest action for uri, noted no longer than kept_for ago,
  // had a user gesture; that action is used up either way.
  bool take(std::string_view uri, std::chrono::nanoseconds now);

 private:
  struct Action {
    std::string uri;
    bool user_gesture = false;
    std::chrono::nanoseconds at{};
  };
  std::deque<Action> m_actions;  // oldest first
};

}  // namespace shellkit
