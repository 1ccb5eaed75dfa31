#pragma once
// After the machine wakes or the network comes back, every window is looked
// at once: a window showing the offline page retries its address at once;
// any other asks its web process for an answer, and one that gives none
// within responsive_wait (the engine's own report decides then) is
// reloaded. A responsive page is left alone, with everything typed in it.

#include <chrono>

#include "shellkit/app/app.h"

namespace kestrune::offline {

inline constexpr std::chrono::milliseconds responsive_wait{4000};

// UI thread (the run-event handler).
void recover_after_resume(const shellkit::AppHandle& app);

}  // namespace kestrune::offline
