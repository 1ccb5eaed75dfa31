// The virtual event loop: posted jobs run in order of their due time, and time
// moves only when a test advances it.

#include "shellkit/headless/headless_backend.h"

namespace shellkit::headless {

// Returns once no job is left, without moving the clock, so timers stay armed until advance() runs
// them. The result is 0 when nothing called quit().
int HeadlessBackend::run(std::function<void()> on_ready, std::function<void()> on_exit) {
  m_on_exit = std::move(on_exit);
  on_ready();
  drain();
  return m_exit_status.value_or(0);
}

void HeadlessBackend::quit(int status) {
  if (m_exit_status) {
    return;
  }
  // Set before the callback runs, so a quit() from inside it returns at once. The first status
  // wins: quit(3) followed by quit(0) leaves 3.
  m_exit_status = status;
  if (auto on_exit = std::move(m_on_exit)) {
    on_exit();
  }
}

void HeadlessBackend::post(std::function<void()> job) {
  std::lock_guard lock(m_queue_mutex);
  m_queue.push_back(std::move(job));
}

std::unique_ptr<Executor> HeadlessBackend::make_workers(std::size_t threads) {
  if (m_workers == Workers::threads) {
    return std::make_unique<Executor>(threads);
  }
  // Worker jobs join the UI queue here and run in drain() in posting order; the thread count plays
  // no part.
  return std::make_unique<Executor>([this](std::function<void()> job) { post(std::move(job)); });
}

void HeadlessBackend::post_when_idle(std::function<void()> job) {
  std::lock_guard lock(m_queue_mutex);
  m_idle_queue.push_back(std::move(job));
}

void HeadlessBackend::post_after(std::chrono::milliseconds delay, std::function<void()> job) {
  std::lock_guard lock(m_queue_mutex);
  m_timers.push_back(Timer{m_now + delay, m_timer_sequence++, std::move(job)});
}

std::uint64_t HeadlessBackend::post_after_cancellable(std::chrono::milliseconds delay, std::function<void()> job) {
  std::lock_guard lock(m_queue_mutex);
  const std::uint64_t sequence = m_timer_sequence++;
  m_timers.push_back(Timer{m_now + delay, sequence, std::move(job)});
  return sequence + 1;  // never 0
}

void HeadlessBackend::cancel_timer(std::uint64_t id) {
  std::lock_guard lock(m_queue_mutex);
  // Ids are the sequence plus one, so the first timer has id 1, and 0 or the id of a timer already
  // run removes nothing.
  std::erase_if(m_timers, [id](const Timer& timer) { return timer.sequence + 1 == id; });
}

std::size_t HeadlessBackend::armed_timers() const {
  std::lock_guard lock(m_queue_mutex);
  return m_timers.size();
}

std::chrono::nanoseconds HeadlessBackend::now() const {
  std::lock_guard lock(m_queue_mutex);
  return m_now;
}

void HeadlessBackend::drain() {
  // A job may destroy the backend, so the loop tests this copy and touches no member once it turns
  // false.
  const auto alive = m_alive;
  while (*alive) {
    std::function<void()> job;
    {
      std::lock_guard lock(m_queue_mutex);
      // Chosen anew for each job: work posted by an idle job runs before the next idle job.
      auto& from = !m_queue.empty() ? m_queue : m_idle_queue;
      if (from.empty()) {
        return;
      }
      job = std::move(from.front());
      from.pop_front();
    }
    // Runs outside the lock, since a job may post more work.
    job();
  }
}

void HeadlessBackend::advance(std::chrono::nanoseconds by) {
  const auto alive = m_alive;
  drain();
  if (!*alive) {
    return;
  }
  const auto until = now() + by;
  while (*alive) {
    Timer next;
    {
      std::lock_guard lock(m_queue_mutex);
      auto it = std::ranges::min_element(m_timers, [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
      });
      // A timer due exactly at the end still runs. With timers at 10 and 30 ms, advancing 20 ms
      // from 0 runs the first at 10, then stops the clock at 20.
      if (it == m_timers.end() || it->due > until) {
        m_now = until;
        break;
      }
      next = std::move(*it);
      m_timers.erase(it);
      m_now = std::max(m_now, next.due);
    }
    next.job();
    if (*alive) {
      drain();
    }
  }
  if (*alive) {
    drain();
  }
}

}  // namespace shellkit::headless
