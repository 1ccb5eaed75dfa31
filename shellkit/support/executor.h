#pragma once
// A fixed pool of worker threads; the async runtime is one. Workers start on first use and sleep on a condition
// variable while idle, so an idle application wakes no thread. Or, made with a hand-off, no threads at all: each
// job goes to whoever runs it (the headless backend's loop, which runs it in its virtual time).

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
  // Any thread: takes a job to run later, on whatever thread it runs jobs.
  using Handoff = std::function<void(std::function<void()>)>;
  explicit Executor(Handoff handoff);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Any thread. Runs job on a worker. A job that throws is dropped; its
  // exception never reaches the worker loop. Jobs spawned after shutdown()
  // are dropped.
  void spawn(std::function<void()> job);
  // Finishes the jobs already queued and joins the workers (jobs already
  // handed off run where they went).
  void shutdown();

 private:
  void work();

  std::size_t m_thread_count;
  Handoff m_handoff;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_jobs;
  std::vector<std::thread> m_threads;
  bool m_stopping = false;
};

}  // namespace shellkit
