/*
 * Lends a loaded library to calls and closes it only when none is inside. A call carries the
 * ticket it was queued with to withLibrary, which lends the library if that ticket still names the
 * current load and otherwise passes null. refuseCalls sets the ticket to 0; alone then waits for
 * the calls inside to leave and may close the library. mutex_ guards the shared state, and
 * changed_ wakes both the callers held back by alone and alone itself.
 */
#include "addons/common/GuardedLibrary.h"

namespace addonframe {

uint64_t GuardedLibrary::ticket() const { return ticket_.load(); }

bool GuardedLibrary::load(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (library_.isOpen()) return ticket_.load() != 0;
  if (!library_.open(path)) return false;
  open_ = true;
  refusing_ = false;
  // Each load gets a new number: a call queued under load 1 that runs after a reload made it 2
  // gets null, not the new library.
  ticket_ = ++generation_;
  return true;
}

bool GuardedLibrary::closing() const { return open_.load() && ticket_.load() == 0; }

std::string GuardedLibrary::loadError() const {
  std::lock_guard lock(mutex_);
  return library_.error();
}

void GuardedLibrary::withLibrary(uint64_t ticket, const Use& use) const {
  const platform::dynlib::Library* lib = nullptr;
  {
    std::unique_lock lock(mutex_);
    // A ticket of 0 ends the wait too, so refused callers go on at once with null while alone
    // still runs.
    changed_.wait(lock, [&] { return !waiting_ || ticket_.load() == 0; });
    if (ticket != 0 && ticket == ticket_.load() && library_.isOpen()) {
      lib = &library_;
      ++inside_;
    }
  }
  if (!lib) {
    use(nullptr);
    return;
  }
  struct Leave {
    const GuardedLibrary& self;
    ~Leave() {
      std::lock_guard lock(self.mutex_);
      if (--self.inside_ == 0) self.changed_.notify_all();
    }
  } leave{*this};
  use(lib);
}

bool GuardedLibrary::refuseCalls() {
  std::lock_guard lock(mutex_);
  if (ticket_.load() == 0) return false;
  refusing_ = true;
  ticket_ = 0;
  changed_.notify_all();
  return true;
}

void GuardedLibrary::allowCalls() {
  std::lock_guard lock(mutex_);
  refusing_ = false;
  // Within alone's prepare waiting_ is still set, so the ticket stays 0 here and alone restores it
  // at its end.
  if (library_.isOpen() && !waiting_) ticket_ = generation_;
}

void GuardedLibrary::alone(const std::function<bool(const platform::dynlib::Library*)>& prepare,
                           const std::function<bool(const platform::dynlib::Library*)>& finish) {
  std::lock_guard one(aloneMutex_);
  const platform::dynlib::Library* lib = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (library_.isOpen()) lib = &library_;
    waiting_ = true;
  }
  // Only `alone` unloads, so `lib` stays valid here although calls are inside.
  bool unload = false;
  if (!prepare || prepare(lib)) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return inside_ == 0; });
    }
    unload = finish(lib) && lib;
  }
  if (unload) {
    {
      std::lock_guard lock(mutex_);
      // Waiting callers must be let go with null, and mutex_ released, before beforeUnload_ runs:
      // a thread it joins may be one of them.
      ticket_ = 0;
      waiting_ = false;
      changed_.notify_all();
    }
    if (beforeUnload_) beforeUnload_();
    std::lock_guard lock(mutex_);
    library_.close();
    open_ = false;
    refusing_ = false;
  }
  std::lock_guard lock(mutex_);
  waiting_ = false;
  if (library_.isOpen() && !refusing_) ticket_ = generation_;
  changed_.notify_all();
}

std::string takeAnswer(const platform::dynlib::Library& lib, void* answer) {
  using FreeFn = void (*)(void*);
  std::string copy = answer ? static_cast<const char*>(answer) : "";
  if (auto release = lib.function<FreeFn>("freeReturnValue"); release && answer) release(answer);
  return copy;
}

void cancelWaits(const platform::dynlib::Library& lib, const char* cancelExport) {
  using CancelFn = void (*)();
  if (auto cancel = lib.function<CancelFn>(cancelExport)) cancel();
}

// The finish step answers false, so the library stays open; refusing_ stays set, so alone leaves
// the ticket at 0.
void refuseAtExit(GuardedLibrary& library, const char* cancelExport) {
  library.refuseCalls();
  library.alone(
      [cancelExport](const platform::dynlib::Library* lib) {
        if (lib) cancelWaits(*lib, cancelExport);
        return true;
      },
      [](const platform::dynlib::Library*) { return false; });
}

}  // namespace addonframe
