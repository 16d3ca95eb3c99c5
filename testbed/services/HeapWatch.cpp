/*
 * A background thread samples the heap and raises an atomic peak, which can be read against the
 * starting level while sampling goes on.
 */
#include "testbed/services/HeapWatch.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's run time answers it; Debian ships no header for it with g++.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testbed::services {

size_t liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  // uordblks omits blocks malloc obtained through mmap; hblkhd adds those large buffers.
  return info.uordblks + info.hblkhd;
#endif
}

HeapWatch::HeapWatch() : start_(liveHeapBytes()), peak_(start_) {
  sampler_ = std::thread([this] {
    while (!stop_.load()) {
      const size_t now = liveHeapBytes();
      size_t seen = peak_.load();
      // A failed exchange reloads seen, so the loop ends once the peak is at least now.
      while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

HeapWatch::~HeapWatch() {
  stop_ = true;
  sampler_.join();
}

size_t HeapWatch::peakGrowth() const {
  // A fresh reading covers growth since the last sample.
  const size_t peak = std::max(peak_.load(), liveHeapBytes());
  return peak > start_ ? peak - start_ : 0;
}

}  // namespace testbed::services
