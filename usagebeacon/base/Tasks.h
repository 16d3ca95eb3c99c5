#pragma once
// The task machinery of the send service: a fixed pool of worker threads whose
// tasks answer a completion handle (continuations, joins of several handles,
// waits with a time-out), and a periodic timer thread. The pool's size bounds
// how many posts run at once. Both join their threads when they are stopped
// or destroyed, so nothing runs on after the owner has gone.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace usagebeacon {

class Completion {
 public:
  void complete();
  bool done() const;
  // Below 1: without limit. True when it completed.
  bool waitFor(int timeoutMs);
  // Runs `next` when the completion comes (at once, here, when it has come).
  void then(std::function<void()> next);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::vector<std::function<void()>> next_;
};
using TaskHandle = std::shared_ptr<Completion>;

TaskHandle completedTask();
// A handle that completes once every one of `handles` has completed, then
// runs `last` first.
TaskHandle whenAll(const std::vector<TaskHandle>& handles, std::function<void()> last = {});

// Workers start when work comes and end when none is left, so an idle
// library holds no thread (nor any per-thread state of the libraries a post
// uses) until it is unloaded.
class TaskPool {
 public:
  explicit TaskPool(int workers);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // The handle completes after `work` has run. While the pool stops, work
  // runs on the caller's thread so that no completion is ever lost.
  TaskHandle run(std::function<void()> work);
  // Runs what is queued, then joins the workers; later work starts new ones.
  void stop();

 private:
  void loop();
  void joinFinished(std::unique_lock<std::mutex>& lock);
  const int maxWorkers_;
  std::mutex mutex_;
  std::deque<std::pair<std::function<void()>, TaskHandle>> queue_;
  bool stopping_ = false;
  int busy_ = 0;
  std::vector<std::thread> workers_;
  std::vector<std::thread::id> finished_;
};

class PeriodicTimer {
 public:
  // The largest period the timer takes, in milliseconds.
  static constexpr int64_t kLargestPeriodMs = 1000000;
  PeriodicTimer() = default;
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;
  // An id above 0, or 0 when the period is outside 1..kLargestPeriodMs.
  uint32_t start(int64_t periodMs, std::function<void()> tick);
  // Joins the thread; a tick that runs is finished first. Never call from a tick.
  void kill();
  bool running() const { return id_ != 0; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  uint32_t id_ = 0;
  uint32_t nextId_ = 1;
  std::thread thread_;
};

}  // namespace usagebeacon
