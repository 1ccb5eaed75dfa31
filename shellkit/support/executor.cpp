/*
 * Runs jobs through a hand-off or on worker threads that share one queue. spawn queues a job and
 * wakes a worker, work takes jobs in order and runs them unlocked, and shutdown sets m_stopping
 * and waits for the workers. m_mutex guards the queue, the thread list and the flag.
 */
#include "shellkit/support/executor.h"

namespace shellkit {

Executor::Executor(std::size_t threads) : m_thread_count(threads == 0 ? 1 : threads) {}

Executor::Executor(Handoff handoff) : m_thread_count(0), m_handoff(std::move(handoff)) {}

Executor::~Executor() { shutdown(); }

void Executor::spawn(std::function<void()> job) {
  if (m_handoff) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) {
        return;
      }
    }
    m_handoff([job = std::move(job)] {
      try {
        job();
      } catch (...) {
        // As on a worker: a failed job ends alone.
      }
    });
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
      return;
    }
    m_jobs.push_back(std::move(job));
    // Adds a worker even if one is idle: with a limit of 4, the first four jobs start four
    // threads.
    if (m_threads.size() < m_thread_count) {
      m_threads.emplace_back([this] { work(); });
    }
  }
  m_ready.notify_one();
}

void Executor::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    // Taken out under the lock but joined without it, since workers need the lock to empty the
    // queue.
    threads.swap(m_threads);
  }
  m_ready.notify_all();
  for (auto& t : threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // a job shutting down its own pool
    } else if (t.joinable()) {
      t.join();
    }
  }
}

void Executor::work() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
      // An empty queue here means stopping, so queued jobs run first.
      if (m_jobs.empty()) {
        return;
      }
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A failed job ends alone; the worker carries on.
    }
  }
}

}  // namespace shellkit
