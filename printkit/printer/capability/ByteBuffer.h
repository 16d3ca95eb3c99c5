#pragma once
// The bytes of one answer from the printer, always NUL-terminated. It grows
// geometrically and refuses to hold more than a cap: a faulty or hostile
// printer cannot make it exhaust memory.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvane::sdk::rendering::printer {

class CByteBuffer {
 public:
  // No answer of the protocol comes near this.
  static constexpr uint32_t kDefaultLimit = 16u << 20;

  explicit CByteBuffer(uint32_t limit = kDefaultLimit) : limit_(limit) {}

  // False (and nothing stored) when the bytes would pass the cap or cannot be had.
  bool append(const void* bytes, uint32_t count);
  // Zeroes the stored bytes and keeps the storage for the next answer.
  void reset();
  // Frees the storage.
  void clear();

  const char* text() const { return data_ ? reinterpret_cast<const char*>(data_.get()) : ""; }
  uint32_t size() const { return size_; }
  uint32_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
  uint32_t limit_;
};

}  // namespace orvane::sdk::rendering::printer
