#pragma once
// Runs a short piece of window work on the UI thread and returns its result,
// from any thread: directly when already on the UI thread, else as a posted
// job that the calling worker waits for. The UI thread never waits for a
// worker, so this cannot deadlock; a job that the loop drops (it has ended)
// gives nothing.

#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "shellkit/app/app.h"

namespace kestrune::notifications {

template <typename Fn>
auto on_ui_thread(shellkit::App& app, Fn fn) -> std::optional<std::invoke_result_t<Fn&>> {
  using Result = std::invoke_result_t<Fn&>;
  if (app.on_ui_thread()) {
    return fn();
  }
  auto promise = std::make_shared<std::promise<Result>>();
  auto future = promise->get_future();
  app.post([promise, fn = std::move(fn)]() mutable {
    try {
      promise->set_value(fn());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  promise.reset();  // a dropped job breaks the promise
  try {
    return future.get();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace kestrune::notifications
