#pragma once
// The one collage engine of the process. Script lays out one collage at a
// time, but its commands arrive on worker threads, so every use of the engine
// holds its mutex.
#include <mutex>
#include <utility>

#include "workshelf/works/collage/CollageLayout.h"

namespace orvane::workshelf {

class CollageEngine {
 public:
  static CollageEngine& instance() {
    static CollageEngine engine;
    return engine;
  }

  template <typename F>
  auto with(F&& use) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::forward<F>(use)(layout_);
  }

 private:
  CollageEngine() = default;
  std::mutex mutex_;
  CollageLayout layout_;
};

}  // namespace orvane::workshelf
