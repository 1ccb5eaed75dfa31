#include "shellkit/support/startup_trace.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace shellkit::startup_trace {

namespace {

double clock_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// When the kernel started this process, in milliseconds of the boot-time
// clock (field 22 of /proc/self/stat, in clock ticks since boot); negative
// when it cannot be read.
double process_start_ms() {
  std::FILE* file = std::fopen("/proc/self/stat", "re");
  if (file == nullptr) {
    return -1;
  }
  char line[1024] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  // The name may hold spaces and parentheses: the fields follow the last ')'.
  const char* rest = read ? std::strrchr(line, ')') : nullptr;
  if (rest == nullptr) {
    return -1;
  }
  ++rest;
  // rest starts at field 3 (state); the start time is field 22.
  for (int field = 3; field < 22 && rest != nullptr; ++field) {
    rest = std::strchr(rest + 1, ' ');
  }
  if (rest == nullptr) {
    return -1;
  }
  const double ticks = std::strtod(rest + 1, nullptr);
  const long per_second = sysconf(_SC_CLK_TCK);
  return per_second > 0 ? ticks * 1000.0 / static_cast<double>(per_second) : -1;
}

std::atomic<bool> wanted{false};

struct Trace {
  bool on = false;
  double started_ms = -1;  // boot-time clock
  std::mutex mutex;
  std::set<std::string, std::less<>> seen;
};

Trace& trace() {
  static Trace* const instance = [] {
    auto* made = new Trace;  // never destroyed: marks may come from threads at exit
    made->on = wanted.load();
    if (made->on) {
      made->started_ms = process_start_ms();
    }
    return made;
  }();
  return *instance;
}

}  // namespace

void start() { wanted.store(true); }

void mark(std::string_view phase) {
  Trace& state = trace();
  if (!state.on) {
    return;
  }
  const double monotonic = clock_ms(CLOCK_MONOTONIC);
  const double since_start = state.started_ms >= 0 ? clock_ms(CLOCK_BOOTTIME) - state.started_ms : -1;
  std::lock_guard lock(state.mutex);
  if (!state.seen.emplace(phase).second) {
    return;
  }
  std::fprintf(stderr, "startup-trace %.*s %.1f ms monotonic %.3f\n", static_cast<int>(phase.size()), phase.data(),
               since_start, monotonic);
  std::fflush(stderr);
}

}  // namespace shellkit::startup_trace
