#pragma once
// One process-wide wrapper instance: created on first use, replaceable by the
// host, destroyed at termination (or when the library goes away).
#include <atomic>
#include <mutex>

#include "printkit/state/SdkState.h"

namespace orvane::sdk::rendering::wrapper {

template <typename T>
class InstanceSlot {
 public:
  InstanceSlot() = default;
  InstanceSlot(const InstanceSlot&) = delete;
  InstanceSlot& operator=(const InstanceSlot&) = delete;
  ~InstanceSlot() { delete pointer_.load(); }

  // The one slot of T in this library, a part of the SDK's state.
  static InstanceSlot& shared() { return state::SdkState::process().part<InstanceSlot>(); }

  T* get() {
    if (T* p = pointer_.load(std::memory_order_acquire)) return p;
    std::lock_guard lock(mutex_);
    T* p = pointer_.load(std::memory_order_relaxed);
    if (p == nullptr) {
      p = new T();
      pointer_.store(p, std::memory_order_release);
    }
    return p;
  }
  bool empty() const { return pointer_.load(std::memory_order_acquire) == nullptr; }
  // Takes ownership; null changes nothing.
  void replace(T* next) {
    if (next == nullptr) return;
    std::lock_guard lock(mutex_);
    T* old = pointer_.exchange(next, std::memory_order_acq_rel);
    if (old != next) delete old;
  }
  void destroy() {
    std::lock_guard lock(mutex_);
    delete pointer_.exchange(nullptr, std::memory_order_acq_rel);
  }

 private:
  std::atomic<T*> pointer_{nullptr};
  std::mutex mutex_;
};

}  // namespace orvane::sdk::rendering::wrapper

// Defines the four static members every replaceable wrapper declares over its
// slot. They stay members of the wrapper itself, so that the names the
// library exports for them do not change.
#define PRINTKIT_INSTANCE_SLOT_MEMBERS(Wrapper)                                                       \
  Wrapper* Wrapper::getInstance() { return InstanceSlot<Wrapper>::shared().get(); }                   \
  void Wrapper::setInstance(Wrapper* instance) { InstanceSlot<Wrapper>::shared().replace(instance); } \
  bool Wrapper::hasInstance() { return !InstanceSlot<Wrapper>::shared().empty(); }                    \
  void Wrapper::destroyInstance() { InstanceSlot<Wrapper>::shared().destroy(); }
