/*
 * Keeps a dynamic library open for as long as calls use it: withLibrary shares the lock, so calls
 * may overlap, while load and unloadIf take it alone and therefore wait until running calls have
 * left.
 */
#include "GuardedLibrary.h"

#include <mutex>

namespace workshelflink {

bool GuardedLibrary::load(const std::string& path) {
  std::unique_lock lock(mutex_);
  if (library_.isOpen()) return true;
  const bool ok = library_.open(path);
  loaded_ = ok;
  return ok;
}

void GuardedLibrary::withLibrary(const std::function<void(const platform::dynlib::Library*)>& use) const {
  std::shared_lock lock(mutex_);
  use(library_.isOpen() ? &library_ : nullptr);
}

void GuardedLibrary::unloadIf(const std::function<bool(const platform::dynlib::Library*)>& use) {
  std::unique_lock lock(mutex_);
  // The callback runs under the exclusive lock, so it must not call back into this object.
  if (use(library_.isOpen() ? &library_ : nullptr)) {
    library_.close();
    loaded_ = false;
  }
}

}  // namespace workshelflink
