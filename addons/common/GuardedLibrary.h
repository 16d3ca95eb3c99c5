#pragma once
// The library an add-on forwards to, guarded so that it is unloaded only once
// no forwarded call is inside it any more, and so that an unload asked while
// calls keep coming is not held off by them: from the moment it is asked, new
// calls are refused instead of let in.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/dynlib/Library.h"

namespace addonframe {

class GuardedLibrary {
 public:
  using Use = std::function<void(const platform::dynlib::Library*)>;

  // `beforeUnload` runs once no call is inside, right before each unload (the
  // add-on joins its own threads there).
  explicit GuardedLibrary(std::function<void()> beforeUnload = {}) : beforeUnload_(std::move(beforeUnload)) {}

  // Which load a call is queued for: 0 while the library is not loaded or
  // refuses calls. Read without waiting, on the main thread.
  uint64_t ticket() const;
  bool loaded() const { return ticket() != 0; }
  // Absolute paths only. False while an unload is still under way.
  bool load(const std::string& path);
  // Why the last load failed.
  std::string loadError() const;
  // Runs `use` while the library cannot be unloaded; null when the ticket's
  // load is gone, or calls are refused. Waits while `alone` runs without refusing.
  void withLibrary(uint64_t ticket, const Use& use) const;
  // From now on every new call is refused (ticket 0, withLibrary null) until
  // `alone` ends. False when the library is not loaded or already refuses.
  bool refuseCalls();
  // Lets calls in again after refuseCalls, when the library stays loaded.
  void allowCalls();
  // True while calls are refused and the library is still loaded.
  bool closing() const;
  // Runs `prepare` while calls may still be inside (it may end their waits),
  // then waits until none is, then `finish`, alone; unloads when `finish`
  // answers true, else lets calls in again. A `prepare` that answers false
  // skips the wait and `finish`. Calls that come meanwhile wait, unless
  // refuseCalls came first. Never on a thread that `beforeUnload` joins.
  void alone(const std::function<bool(const platform::dynlib::Library*)>& prepare,
             const std::function<bool(const platform::dynlib::Library*)>& finish);

 private:
  std::function<void()> beforeUnload_;
  std::mutex aloneMutex_;  // one `alone` at a time
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  platform::dynlib::Library library_;
  uint64_t generation_ = 0;        // of the current load
  mutable int inside_ = 0;         // calls inside withLibrary's `use`
  bool waiting_ = false;           // `alone` runs: new calls wait
  bool refusing_ = false;          // refuseCalls came, the library still loaded
  std::atomic<bool> open_{false};
  std::atomic<uint64_t> ticket_{0};  // generation_ while calls are let in, else 0
};

// Copies an answer of the library and hands the original back to its
// freeReturnValue; a null answer is the empty text.
std::string takeAnswer(const platform::dynlib::Library& lib, void* answer);

// Ends the waits of the calls inside `lib` through its export `cancelExport`
// (no arguments, no answer); a library without that export has none to end.
void cancelWaits(const platform::dynlib::Library& lib, const char* cancelExport);

// When the environment ends: no call is let in any more, the waits inside the
// library end through `cancelExport`, and the calls inside it leave before
// the process goes on. The library stays loaded.
void refuseAtExit(GuardedLibrary& library, const char* cancelExport);

}  // namespace addonframe
