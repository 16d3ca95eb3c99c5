#pragma once
// The library an add-on forwards to, guarded so that unloading waits until no
// forwarded call is inside it any more.
#include <atomic>
#include <functional>
#include <shared_mutex>
#include <string>

#include "platform/dynlib/Library.h"

namespace addonframe {

class GuardedLibrary {
 public:
  // Read without a lock on the main thread, to decide whether to queue a call.
  bool loaded() const { return loaded_.load(); }
  // Absolute paths only.
  bool load(const std::string& path);
  // Why the last load failed.
  std::string loadError() const;
  // Runs `use` while the library cannot be unloaded; null when it is not loaded.
  void withLibrary(const std::function<void(const platform::dynlib::Library*)>& use) const;
  // As withLibrary, but only when that needs no wait (it may run on the main
  // thread): false, and `use` not run, while a load or unload holds it alone.
  bool tryWithLibrary(const std::function<void(const platform::dynlib::Library*)>& use) const;
  // Runs `use` alone, once every call in flight has left the library. `use`
  // answers whether to unload it.
  void unloadIf(const std::function<bool(const platform::dynlib::Library*)>& use);

 private:
  mutable std::shared_mutex mutex_;
  platform::dynlib::Library library_;
  std::atomic<bool> loaded_{false};
};

// Copies an answer of the library and hands the original back to its
// freeReturnValue; a null answer is the empty text.
std::string takeAnswer(const platform::dynlib::Library& lib, void* answer);

}  // namespace addonframe
