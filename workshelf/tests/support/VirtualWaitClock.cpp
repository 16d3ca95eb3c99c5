/*
 * Threads under test park in waitUntil, leaving an entry with their condition, mutex and deadline;
 * the test waits for such an entry in awaitDeadlineAfter and then calls advance to move the time
 * and wake them. The time, the pause limit and the entries are guarded by mutex_.
 */
#include "workshelf/tests/support/VirtualWaitClock.h"

namespace orvane::workshelf::connect {

int64_t VirtualWaitClock::now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

// Returns after a single wake-up, whatever its cause, so the caller must check its own condition
// and the time again.
void VirtualWaitClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (now_ < deadline && deadline - now_ <= passingPause_) now_ = deadline;
    if (now_ >= deadline) return;
    waiters_.push_back({&cv, lock.mutex(), deadline});
  }
  changed_.notify_all();
  // `lock` is held from the registration on, so advance cannot slip its
  // notification in before this wait.
  cv.wait(lock);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it)
      if (it->cv == &cv) {
        waiters_.erase(it);
        break;
      }
  }
  changed_.notify_all();
}

void VirtualWaitClock::advance(int64_t ms) {
  // Works on a copy: waitUntil takes mutex_ while holding the waiter's mutex, so locking them here
  // in the opposite order could deadlock.
  std::vector<Waiter> waiting;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    now_ += ms;
    waiting = waiters_;
  }
  for (const Waiter& w : waiting) {
    std::lock_guard<std::mutex> guard(*w.mutex);
    w.cv->notify_all();
  }
}

int64_t VirtualWaitClock::awaitDeadlineAfter(int64_t time, const std::function<bool()>& ended) {
  std::unique_lock<std::mutex> lock(mutex_);
  int64_t found = time;
  changed_.wait(lock, [&] {
    if (ended()) return true;
    for (const Waiter& w : waiters_)
      if (w.deadline > time) {
        found = w.deadline;
        return true;
      }
    return false;
  });
  return found;
}

void VirtualWaitClock::letPausesPass(int64_t ms) {
  std::lock_guard<std::mutex> guard(mutex_);
  passingPause_ = ms;
}

// The empty locked block lets an observer that has just found `ended` false start waiting before
// the notification goes out.
void VirtualWaitClock::wakeObservers() {
  { std::lock_guard<std::mutex> guard(mutex_); }
  changed_.notify_all();
}

}  // namespace orvane::workshelf::connect
