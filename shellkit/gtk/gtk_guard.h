#pragma once
// The boundary between GLib-family C callbacks and C++: an exception must
// never unwind through C frames, so every callback body runs inside guarded().

#include <glib.h>

#include <exception>
#include <utility>

namespace shellkit::gtk {

template <typename F>
void guarded(const char* where, F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (const std::exception& error) {
    g_warning("shellkit: %s failed: %s", where, error.what());
  } catch (...) {
    g_warning("shellkit: %s failed", where);
  }
}

// As guarded(), for callbacks that must answer: the fallback is the answer
// when the body throws.
template <typename T, typename F>
T guarded_or(const char* where, T fallback, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::exception& error) {
    g_warning("shellkit: %s failed: %s", where, error.what());
  } catch (...) {
    g_warning("shellkit: %s failed", where);
  }
  return fallback;
}

}  // namespace shellkit::gtk
