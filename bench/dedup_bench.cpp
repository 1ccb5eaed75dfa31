// De-duplication of notification event keys at full tables: 10,000 handled
// (remembered) keys, 500 under way (reserved), requests of 50 event ids.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "src/notifications/send.h"
#include "src/notifications/state.h"

namespace {

using kestrune::notifications::EventKey;
using kestrune::notifications::State;

const std::string account = "acct-4f1c9e2b7a";

// Event ids shaped like the web app's.
std::string event_id(const char* kind, int i) {
  return std::string("evt_") + kind + "_01HZX" + std::to_string(100000 + i);
}

std::vector<std::string> ids(const char* kind, int from, int count) {
  std::vector<std::string> made;
  for (int i = from; i < from + count; ++i) {
    made.push_back(event_id(kind, i));
  }
  return made;
}

// 10,000 remembered, `reserved` keys under way.
State full_state(int reserved) {
  State state;
  for (int i = 0; i < 10'000; ++i) {
    kestrune::notifications::remember(state, {account, event_id("seen", i)});
  }
  for (const auto& id : ids("held", 0, reserved)) {
    state.reserved.insert({account, id});
  }
  return state;
}

// 50 new ids with 500 reserved: every id is looked up, then the batch does not fit.
void reserve_events_busy(benchmark::State& bench) {
  State state = full_state(500);
  const auto request = ids("new", 0, 50);
  for (auto _ : bench) {
    auto batch = kestrune::notifications::reserve_events(state, account, request);
    benchmark::DoNotOptimize(batch);
  }
}
BENCHMARK(reserve_events_busy);

// 50 new ids with 462 reserved: reserved, then released again (as a failed delivery does).
void reserve_events_accepted_and_released(benchmark::State& bench) {
  State state = full_state(462);
  const auto request = ids("new", 0, 50);
  for (auto _ : bench) {
    auto batch = kestrune::notifications::reserve_events(state, account, request);
    for (const auto& key : *batch) {
      state.reserved.erase(key);
    }
    benchmark::DoNotOptimize(batch);
  }
}
BENCHMARK(reserve_events_accepted_and_released);

// 50 ids that were all handled, the newest ones (the far end of the queue).
void reserve_events_duplicate(benchmark::State& bench) {
  State state = full_state(500);
  const auto request = ids("seen", 9'950, 50);
  for (auto _ : bench) {
    auto batch = kestrune::notifications::reserve_events(state, account, request);
    benchmark::DoNotOptimize(batch);
  }
}
BENCHMARK(reserve_events_duplicate);

// One key handled with 10,000 remembered: the oldest leaves.
void remember_full(benchmark::State& bench) {
  State state = full_state(500);
  std::vector<EventKey> keys;
  for (const auto& id : ids("next", 0, 65'536)) {
    keys.emplace_back(account, id);
  }
  std::size_t next = 0;
  for (auto _ : bench) {
    kestrune::notifications::remember(state, keys[next]);
    next = (next + 1) % keys.size();
  }
  benchmark::DoNotOptimize(state.remembered.size());
}
BENCHMARK(remember_full);

}  // namespace

BENCHMARK_MAIN();
