#pragma once
// A fixed pool of worker threads; the async runtime is one. Workers start on first use and sleep on a condition
// variable while idle, so an idle application wakes no thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shellkit {

class Executor {
 public:
  explicit Executor(std::size_t threads);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Any thread. Runs job on a worker. A job that throws is dropped; its
  // exception never reaches the worker loop. Jobs spawned after shutdown()
  // are dropped.
  void spawn(std::function<void()> job);
  // Finishes the jobs already queued and joins the workers.
  void shutdown();

 private:
  void work();

  std::size_t m_thread_count;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_jobs;
  std::vector<std::thread> m_threads;
  bool m_stopping = false;
};

}  // namespace shellkit
