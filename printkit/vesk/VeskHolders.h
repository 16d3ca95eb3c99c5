#pragma once
// Owners of the blocks the command library hands out (from VESK_Alloc, or an
// array a reader returns) and of its query sets: each is released on every
// path out of the function that holds it, unless handed on with release().

#include <cstddef>

#include "printkit/vesk/VeskQuery.h"
#include "printkit/vesk/VeskText.h"

namespace vesk {

// Holds one block or set and releases it with Release (VESK_Free for a
// block, a destroy call for a query set).
template <typename T, auto Release>
class Owner {
 public:
  Owner() = default;
  explicit Owner(T* held) : held_(held) {}
  explicit Owner(void* held) : held_(static_cast<T*>(held)) {}
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() { Release(held_); }

  // For a call that hands out a new one; the one held before is released.
  T** out() {
    Release(held_);
    held_ = nullptr;
    return &held_;
  }
  // Grows (or shrinks) a block; false, with the block kept, when memory fails.
  bool resize(size_t oldCount, size_t newCount) {
    void* p = VESK_Realloc(held_, sizeof(T) * oldCount, sizeof(T) * newCount);
    if (!p) return false;
    held_ = static_cast<T*>(p);
    return true;
  }
  // Hands it on: the caller owns it from here.
  T* release() {
    T* held = held_;
    held_ = nullptr;
    return held;
  }
  T* get() const { return held_; }
  T* operator->() const { return held_; }
  T& operator[](size_t i) const { return held_[i]; }
  explicit operator bool() const { return held_ != nullptr; }

 private:
  T* held_ = nullptr;
};

template <typename T>
using Block = Owner<T, VESK_Free>;
// A query set from VESK_Query or VESK_CreateQuerySet (or their multi forms).
using QuerySet = Owner<VESK_QUERY_SET, VESK_DestroyQuerySet>;
using QuerySetMulti = Owner<VESK_QUERY_SET_MULTI, VESK_DestroyQuerySetMulti>;

// The result arrays of a run of value-list requests while a reader fills
// them: on a failure every one is released and its pointer cleared.
class HeldResults {
 public:
  HeldResults(VESK_VALUE_LIST_REQUEST* requests, size_t count) : requests_(requests), count_(count) {}
  HeldResults(const HeldResults&) = delete;
  HeldResults& operator=(const HeldResults&) = delete;
  ~HeldResults() {
    for (size_t i = 0; requests_ && i < count_; ++i) {
      VESK_Free(requests_[i].results);
      requests_[i].results = nullptr;
    }
  }
  // The reader succeeded: the requests keep their results.
  void release() { requests_ = nullptr; }

 private:
  VESK_VALUE_LIST_REQUEST* requests_;
  size_t count_;
};

}  // namespace vesk
