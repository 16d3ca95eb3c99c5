/*
 * Runs queued work on a limited number of threads and reports each task's end through a shared
 * handle that others can wait on or chain to. run() queues a task and starts a thread while fewer
 * than the maximum are busy; loop() takes tasks in order of arrival and completes each handle
 * after its work. A thread that finds the queue empty leaves its id behind for a later run() to
 * join. The timer has its own thread, which kill() wakes and joins.
 */
#include "usagebeacon/base/Tasks.h"

#include <algorithm>
#include <atomic>

#include "platform/client/WaitClock.h"

namespace usagebeacon {

void Completion::complete() {
  std::vector<std::function<void()>> next;
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    // Taken out under the lock but run after it is released, so a continuation may call back into
    // this handle without deadlock.
    next.swap(next_);
  }
  changed_.notify_all();
  for (auto& n : next) n();
}

bool Completion::done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

bool Completion::waitFor(int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (timeoutMs < 1) {
    changed_.wait(lock, [&] { return done_; });
    return true;
  }
  platform::client::WaitClock& clock = platform::client::waitClock();
  return clock.waitUntil(changed_, lock, clock.now() + timeoutMs, [&] { return done_; });
}

void Completion::then(std::function<void()> next) {
  {
    std::lock_guard lock(mutex_);
    // Tested under the lock that complete() holds to set done_, so a continuation is either queued
    // before the swap or run here, not lost or run twice.
    if (!done_) {
      next_.push_back(std::move(next));
      return;
    }
  }
  next();
}

TaskHandle completedTask() {
  auto handle = std::make_shared<Completion>();
  handle->complete();
  return handle;
}

TaskHandle whenAll(const std::vector<TaskHandle>& handles, std::function<void()> last) {
  auto all = std::make_shared<Completion>();
  struct Join {
    std::atomic<size_t> left;
    std::function<void()> last;
  };
  auto join = std::make_shared<Join>();
  // The extra one is held by this function until its own arrive() below: two handles start at 3,
  // and an empty list starts at 1 and completes at once.
  join->left = handles.size() + 1;
  join->last = std::move(last);
  auto arrive = [join, all] {
    if (join->left.fetch_sub(1) != 1) return;
    if (join->last) join->last();
    all->complete();
  };
  for (const auto& h : handles) h->then(arrive);
  arrive();
  return all;
}

TaskPool::TaskPool(int workers) : maxWorkers_(workers < 1 ? 1 : workers) {}

TaskPool::~TaskPool() { stop(); }

void TaskPool::joinFinished(std::unique_lock<std::mutex>& lock) {
  std::vector<std::thread> done;
  for (auto id : finished_) {
    auto it = std::find_if(workers_.begin(), workers_.end(), [&](const std::thread& t) { return t.get_id() == id; });
    if (it == workers_.end()) continue;
    done.push_back(std::move(*it));
    workers_.erase(it);
  }
  finished_.clear();
  // Other workers can keep taking tasks while the joins wait.
  lock.unlock();
  for (auto& t : done) t.join();
  lock.lock();
}

TaskHandle TaskPool::run(std::function<void()> work) {
  auto handle = std::make_shared<Completion>();
  {
    std::unique_lock lock(mutex_);
    if (!stopping_) {
      joinFinished(lock);
      queue_.emplace_back(std::move(work), handle);
      // A running worker takes from the queue before it ends.
      if (busy_ < maxWorkers_) {
        ++busy_;
        workers_.emplace_back([this] { loop(); });
      }
      return handle;
    }
  }
  work();
  handle->complete();
  return handle;
}

void TaskPool::loop() {
  for (;;) {
    std::pair<std::function<void()>, TaskHandle> task;
    {
      std::lock_guard lock(mutex_);
      // The empty check and the lowered busy_ share one lock, so run() cannot count on a worker
      // that is about to leave.
      if (queue_.empty()) {
        --busy_;
        finished_.push_back(std::this_thread::get_id());
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task.first();
    task.second->complete();
  }
}

void TaskPool::stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Joined outside the lock, which loop() needs to finish. A task must not call stop(), since
    // its thread would join itself.
    workers.swap(workers_);
    finished_.clear();
  }
  // Each worker runs the queue dry before it ends.
  for (auto& w : workers) {
    if (w.joinable()) w.join();
  }
  std::lock_guard lock(mutex_);
  stopping_ = false;
}

PeriodicTimer::~PeriodicTimer() { kill(); }

uint32_t PeriodicTimer::start(int64_t periodMs, std::function<void()> tick) {
  kill();
  if (periodMs < 1 || periodMs > kLargestPeriodMs) return 0;
  std::lock_guard lock(mutex_);
  stop_ = false;
  id_ = nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  thread_ = std::thread([this, periodMs, tick = std::move(tick)] {
    platform::client::WaitClock& clock = platform::client::waitClock();
    std::unique_lock lock(mutex_);
    for (;;) {
      // The period counts from the end of the last tick: 1000 ms with a 200 ms tick gives starts
      // 1200 ms apart.
      if (clock.waitUntil(wake_, lock, clock.now() + periodMs, [&] { return stop_; })) return;
      lock.unlock();
      tick();
      lock.lock();
    }
  });
  return id_;
}

void PeriodicTimer::kill() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    id_ = 0;
    // Moved out so that the join happens without the lock, which the timer thread needs to see
    // stop_.
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
}

}  // namespace usagebeacon
