/*
 * Collects answer bytes in one growing, zero-filled block, keeping a spare byte past the text so
 * it can be read as a C string.
 */
#include "printkit/printer/capability/ByteBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orvane::sdk::rendering::printer {

bool CByteBuffer::append(const void* bytes, uint32_t count) {
  if (bytes == nullptr || count == 0) return true;
  const uint64_t needed = uint64_t{size_} + count;
  if (needed > limit_) return false;
  // The capacity stays above the size, so the byte after the text is a NUL.
  if (needed >= capacity_) {
    uint64_t grown = std::max<uint64_t>(capacity_ == 0 ? 1024 : capacity_, 1024);
    while (grown <= needed) grown *= 2;
    // The extra byte keeps room for the NUL when the text fills the limit exactly. Below the
    // limit, 1000 bytes plus 24 grow a capacity of 1024 to 2048.
    grown = std::min<uint64_t>(grown, uint64_t{limit_} + 1);
    std::unique_ptr<uint8_t[]> next(new (std::nothrow) uint8_t[grown]());
    if (!next) return false;
    if (size_ > 0) std::memcpy(next.get(), data_.get(), size_);
    data_ = std::move(next);
    capacity_ = static_cast<uint32_t>(grown);
  }
  std::memcpy(data_.get() + size_, bytes, count);
  size_ += count;
  return true;
}

void CByteBuffer::reset() {
  // append writes no NUL itself, so a shorter next answer ends in the right place only because the
  // old bytes are zeroed here.
  if (data_) std::memset(data_.get(), 0, size_);
  size_ = 0;
}

void CByteBuffer::clear() {
  data_.reset();
  capacity_ = 0;
  size_ = 0;
}

}  // namespace orvane::sdk::rendering::printer
