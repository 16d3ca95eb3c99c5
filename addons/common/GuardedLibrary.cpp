#include "addons/common/GuardedLibrary.h"

#include <mutex>

namespace addonframe {

bool GuardedLibrary::load(const std::string& path) {
  std::unique_lock lock(mutex_);
  if (library_.isOpen()) return true;
  const bool ok = library_.open(path);
  loaded_ = ok;
  return ok;
}

std::string GuardedLibrary::loadError() const {
  std::shared_lock lock(mutex_);
  return library_.error();
}

void GuardedLibrary::withLibrary(const std::function<void(const platform::dynlib::Library*)>& use) const {
  std::shared_lock lock(mutex_);
  use(library_.isOpen() ? &library_ : nullptr);
}

bool GuardedLibrary::tryWithLibrary(const std::function<void(const platform::dynlib::Library*)>& use) const {
  std::shared_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  use(library_.isOpen() ? &library_ : nullptr);
  return true;
}

void GuardedLibrary::unloadIf(const std::function<bool(const platform::dynlib::Library*)>& use) {
  std::unique_lock lock(mutex_);
  if (use(library_.isOpen() ? &library_ : nullptr)) {
    library_.close();
    loaded_ = false;
  }
}

std::string takeAnswer(const platform::dynlib::Library& lib, void* answer) {
  using FreeFn = void (*)(void*);
  std::string copy = answer ? static_cast<const char*>(answer) : "";
  if (auto release = lib.function<FreeFn>("freeReturnValue"); release && answer) release(answer);
  return copy;
}

}  // namespace addonframe
