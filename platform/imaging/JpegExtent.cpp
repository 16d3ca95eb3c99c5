#include "platform/imaging/JpegExtent.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/fs/RegularFile.h"

namespace platform::imaging {
namespace {

// Bytes of a stream through a buffer of its own, counting what was taken.
class Bytes {
 public:
  explicit Bytes(std::istream& in) : in_(in), buffer_(std::make_unique<uint8_t[]>(kSize)) {}

  bool next(uint8_t& byte) {
    if (at_ == end_ && !fill()) return false;
    byte = buffer_[at_++];
    return true;
  }
  // Takes the bytes up to the next 0xFF and that byte.
  bool throughNextFF() {
    for (;;) {
      if (at_ == end_ && !fill()) return false;
      const void* ff = std::memchr(buffer_.get() + at_, 0xFF, end_ - at_);
      if (ff != nullptr) {
        at_ = static_cast<size_t>(static_cast<const uint8_t*>(ff) - buffer_.get()) + 1;
        return true;
      }
      at_ = end_;
    }
  }
  bool skip(size_t n) {
    const size_t held = std::min(n, end_ - at_);
    at_ += held;
    n -= held;
    // What lies past the buffer is passed over with a seek where the stream
    // has one, so that a long segment is not read only to be dropped.
    if (n > 0 && seekPast(n)) return true;
    while (n > 0) {
      if (at_ == end_ && !fill()) return false;
      const size_t k = std::min(n, end_ - at_);
      at_ += k;
      n -= k;
    }
    return true;
  }
  uint64_t taken() const { return base_ + at_; }

 private:
  static constexpr size_t kSize = 64 * 1024;  // on the heap: readers run on worker threads
  static constexpr size_t kAfterSeek = 4 * 1024;

  bool fill() {
    base_ += end_;
    at_ = end_ = 0;
    // Past a long segment the next header is near: a little is read there.
    in_.read(reinterpret_cast<char*>(buffer_.get()), sought_ ? kAfterSeek : kSize);
    sought_ = false;
    end_ = static_cast<size_t>(in_.gcount());
    return end_ > 0;
  }

  // The buffer is used up: moves the stream `n` bytes on. False, and the
  // stream as it was, where it cannot seek.
  bool seekPast(size_t n) {
    const std::istream::pos_type here = in_.tellg();
    if (here == std::istream::pos_type(-1) || !in_.seekg(static_cast<std::streamoff>(n), std::ios_base::cur)) {
      in_.clear();
      return false;
    }
    base_ += end_ + n;
    at_ = end_ = 0;
    sought_ = true;
    return true;
  }

  std::istream& in_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t at_ = 0, end_ = 0;
  uint64_t base_ = 0;  // stream bytes before the buffer's first
  bool sought_ = false;
};

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9;

// Markers that stand alone: the stuffed zero of entropy data, TEM and the restart markers.
bool hasNoLength(uint8_t code) { return code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD7); }

}  // namespace

uint64_t jpegImageLength(std::istream& in) {
  Bytes bytes(in);
  uint8_t b0 = 0, b1 = 0, b2 = 0;
  if (!bytes.next(b0) || !bytes.next(b1) || !bytes.next(b2) || b0 != 0xFF || b1 != kSoi || b2 != 0xFF) return 0;
  for (bool atFF = true;; atFF = false) {
    // Between segments and inside a scan's data, everything up to a marker
    // is passed over, as decoders do.
    if (!atFF && !bytes.throughNextFF()) return 0;
    uint8_t code = 0xFF;
    while (code == 0xFF)  // fill bytes
      if (!bytes.next(code)) return 0;
    if (hasNoLength(code)) continue;
    if (code == kEoi) return bytes.taken();
    if (code == kSoi) return 0;
    uint8_t high = 0, low = 0;
    if (!bytes.next(high) || !bytes.next(low)) return 0;
    const size_t length = size_t{high} << 8 | low;
    if (length < 2 || !bytes.skip(length - 2)) return 0;
  }
}

uint64_t jpegImageLength(const std::filesystem::path& file) {
  fs::RegularFileStream in(file);
  return in ? jpegImageLength(in) : 0;
}

}  // namespace platform::imaging
