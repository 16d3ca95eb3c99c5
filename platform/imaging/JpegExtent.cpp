#include "platform/imaging/JpegExtent.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/fs/RegularFile.h"

namespace platform::imaging {
namespace {

// Where the bytes come from: a stream, read on and sought where it can be.
class StreamSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  size_t read(uint8_t* out, size_t n) {
    in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<size_t>(in_.gcount());
  }
  // Moves `n` bytes on; false, and the stream as it was, where it cannot seek.
  bool seekPast(size_t n) {
    const std::istream::pos_type here = in_.tellg();
    if (here == std::istream::pos_type(-1) || !in_.seekg(static_cast<std::streamoff>(n), std::ios_base::cur)) {
      in_.clear();
      return false;
    }
    return true;
  }

 private:
  std::istream& in_;
};

// A regular file read at offsets: passing over a segment is only a new
// offset, and each read goes straight into the walk's buffer.
class FileSource {
 public:
  explicit FileSource(const fs::RegularFile& file) : file_(file) {}
  size_t read(uint8_t* out, size_t n) {
    const long long got = file_.readAt(offset_, out, n);
    if (got <= 0) return 0;
    offset_ += static_cast<uint64_t>(got);
    return static_cast<size_t>(got);
  }
  bool seekPast(size_t n) {
    offset_ += n;
    return true;
  }

 private:
  const fs::RegularFile& file_;
  uint64_t offset_ = 0;
};

// Bytes of a source through a buffer of its own, counting what was taken.
template <class Source>
class Bytes {
 public:
  explicit Bytes(Source source) : source_(source), buffer_(std::make_unique<uint8_t[]>(kSize)) {}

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
  // Inside a scan's entropy-coded data: takes the bytes up to the next 0xFF
  // that is neither a stuffed zero nor a restart marker, and that byte; the
  // byte after it is left to be read. Most of a photo is such data, with a
  // 0xFF every few hundred bytes, so the common pairs are passed over here.
  bool throughNextScanMarker() {
    for (;;) {
      if (!throughNextFF()) return false;
      if (at_ == end_ && !fill()) return false;
      const uint8_t code = buffer_[at_];
      if (code != 0x00 && !(code >= 0xD0 && code <= 0xD7)) return true;
      ++at_;
    }
  }
  bool skip(size_t n) {
    const size_t held = std::min(n, end_ - at_);
    at_ += held;
    n -= held;
    // What lies past the buffer is passed over with a seek where the source
    // has one, so that a long segment is not read only to be dropped.
    if (n > 0 && source_.seekPast(n)) {
      base_ += end_ + n;
      at_ = end_ = 0;
      sought_ = true;
      return true;
    }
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
    end_ = source_.read(buffer_.get(), sought_ ? kAfterSeek : kSize);
    sought_ = false;
    return end_ > 0;
  }

  Source source_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t at_ = 0, end_ = 0;
  uint64_t base_ = 0;  // source bytes before the buffer's first
  bool sought_ = false;
};

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA;

// Markers that stand alone: the stuffed zero of entropy data, TEM and the restart markers.
bool hasNoLength(uint8_t code) { return code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD7); }
// The frame headers: C0 to CF but for the Huffman (C4) and arithmetic (CC) tables and JPG (C8).
bool isFrameHeader(uint8_t code) { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }

// A frame header's precision byte, then its height and width of 16 bits each.
template <class Source>
bool readFrameSize(Bytes<Source>& bytes, JpegExtent& extent) {
  uint8_t f[5] = {};
  for (uint8_t& b : f)
    if (!bytes.next(b)) return false;
  extent.height = uint32_t{f[1]} << 8 | f[2];
  extent.width = uint32_t{f[3]} << 8 | f[4];
  return true;
}

template <class Source>
JpegExtent walk(Source source) {
  Bytes<Source> bytes(source);
  JpegExtent extent;
  bool framed = false;
  uint8_t b0 = 0, b1 = 0, b2 = 0;
  if (!bytes.next(b0) || !bytes.next(b1) || !bytes.next(b2) || b0 != 0xFF || b1 != kSoi || b2 != 0xFF) return {};
  bool inScan = false;
  for (bool atFF = true;; atFF = false) {
    // Between segments and inside a scan's data, everything up to a marker
    // is passed over, as decoders do.
    if (!atFF && !(inScan ? bytes.throughNextScanMarker() : bytes.throughNextFF())) return {};
    uint8_t code = 0xFF;
    while (code == 0xFF)  // fill bytes
      if (!bytes.next(code)) return {};
    if (hasNoLength(code)) continue;
    if (code == kEoi) {
      extent.length = bytes.taken();
      return extent;
    }
    if (code == kSoi) return {};
    uint8_t high = 0, low = 0;
    if (!bytes.next(high) || !bytes.next(low)) return {};
    size_t length = size_t{high} << 8 | low;
    if (length < 2) return {};
    length -= 2;
    if (!framed && isFrameHeader(code) && length >= 5) {
      if (!readFrameSize(bytes, extent)) return {};
      framed = true;
      length -= 5;
    }
    if (!bytes.skip(length)) return {};
    inScan = code == kSos;
  }
}

}  // namespace

uint64_t jpegImageLength(std::istream& in) { return walk(StreamSource(in)).length; }

uint64_t jpegImageLength(const std::filesystem::path& file) { return jpegExtent(file).length; }

JpegExtent jpegExtent(const std::filesystem::path& file) {
  fs::RegularFile f;
  return f.open(file) ? walk(FileSource(f)) : JpegExtent{};
}

}  // namespace platform::imaging
