#pragma once
// For tests that bound the memory an answer may cost: the peak of the heap in
// use while the watch runs, over what was in use when it started. A thread
// samples the heap every millisecond; a hostile answer that makes the client
// hold hundreds of megabytes for a moment is seen.
#include <atomic>
#include <cstddef>
#include <thread>

namespace testbed::services {

// The heap in use now: the sanitizer's count under AddressSanitizer (its
// quarantine of freed blocks makes the resident size no measure), else malloc's.
size_t liveHeapBytes();

class HeapWatch {
 public:
  HeapWatch();
  ~HeapWatch();
  HeapWatch(const HeapWatch&) = delete;
  HeapWatch& operator=(const HeapWatch&) = delete;
  // The highest growth seen so far, in bytes.
  size_t peakGrowth() const;

 private:
  const size_t start_;
  std::atomic<size_t> peak_;
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

}  // namespace testbed::services
