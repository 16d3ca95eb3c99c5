#pragma once
// Owners of the blocks the command library hands out (from VESK_Alloc, or an
// array a reader returns): the block is released on every path out of the
// function that holds it.

#include <cstddef>

#include "printkit/vesk/VeskText.h"

namespace vesk {

template <typename T>
class Block {
 public:
  Block() = default;
  explicit Block(T* block) : block_(block) {}
  explicit Block(void* block) : block_(static_cast<T*>(block)) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { VESK_Free(block_); }

  // For a call that hands out a new block; the one held before is released.
  T** out() {
    VESK_Free(block_);
    block_ = nullptr;
    return &block_;
  }
  T* get() const { return block_; }
  T& operator[](size_t i) const { return block_[i]; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  T* block_ = nullptr;
};

}  // namespace vesk
