// Image dimensions from the file header alone, for the formats the data manager
// meets in templates and photos.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/RegularFile.h"
#include "workshelf/base/FileUtil.h"

namespace orvane::workshelf {
namespace {

uint32_t be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
uint32_t be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
int32_t le32(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                              (uint32_t(p[3]) << 24));
}

// The file's first bytes through a window, so that a walk over markers and
// fill bytes costs one read per window, not one per byte.
class Header {
 public:
  explicit Header(const platform::fs::RegularFile& file)
      : file_(file), end_(std::min<uint64_t>(file.size(), kImageHeaderBound)) {}

  // n bytes at offset; false when any lies past the end or the bound.
  bool read(uint64_t offset, unsigned char* out, size_t n) {
    if (offset > end_ || n > end_ - offset) return false;
    if (offset >= start_ && offset + n <= start_ + held_) {
      std::copy_n(window_.data() + (offset - start_), n, out);
      return true;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint64_t at = offset + i;
      if (at < start_ || at >= start_ + held_) {
        if (!fill(at)) return false;
      }
      out[i] = window_[at - start_];
    }
    return true;
  }

 private:
  static constexpr size_t kWindow = 64 * 1024;

  bool fill(uint64_t at) {
    if (window_.empty()) window_.resize(kWindow);
    const long long n = file_.readAt(at, window_.data(), static_cast<size_t>(std::min<uint64_t>(kWindow, end_ - at)));
    start_ = at;
    held_ = n > 0 ? static_cast<size_t>(n) : 0;
    return held_ > 0;
  }

  const platform::fs::RegularFile& file_;
  const uint64_t end_;
  std::vector<unsigned char> window_;
  uint64_t start_ = 0;
  size_t held_ = 0;
};

// Walks the marker segments up to the first frame header.
void jpegSize(Header& in, int& width, int& height) {
  uint64_t pos = 2;
  unsigned char m[2];
  while (in.read(pos, m, 2)) {
    if (m[0] != 0xFF) return;
    const unsigned char marker = m[1];
    if (marker == 0xFF) {  // fill byte
      pos += 1;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return;  // end of image, start of scan
    unsigned char seg[7];
    if (!in.read(pos + 2, seg, 7)) return;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      height = static_cast<int>(be16(seg + 3));
      width = static_cast<int>(be16(seg + 5));
      return;
    }
    const uint32_t length = be16(seg);
    if (length < 2) return;
    pos += 2 + length;
  }
}

}  // namespace

void getImageSize(const std::string& path, int& width, int& height) {
  width = 0;
  height = 0;
  platform::fs::RegularFile file;
  if (!file.open(path)) return;
  Header in(file);
  // A shorter file is read as far as it goes, the rest left zero.
  unsigned char h[30] = {};
  for (size_t got = 0; got < sizeof h && in.read(got, h + got, 1);) ++got;
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::equal(kPng, kPng + 8, h) && std::string(reinterpret_cast<char*>(h + 12), 4) == "IHDR") {
    width = static_cast<int>(be32(h + 16));
    height = static_cast<int>(be32(h + 20));
  } else if (h[0] == 0xFF && h[1] == 0xD8) {
    jpegSize(in, width, height);
  } else if (std::string(reinterpret_cast<char*>(h), 3) == "GIF") {
    width = static_cast<int>(le16(h + 6));
    height = static_cast<int>(le16(h + 8));
  } else if (h[0] == 'B' && h[1] == 'M') {
    if (le32(h + 14) == 12) {
      width = static_cast<int>(le16(h + 18));
      height = static_cast<int>(le16(h + 20));
    } else {
      // A negative height marks a top-down bitmap.
      const int32_t w = le32(h + 18), ht = le32(h + 22);
      width = w == INT32_MIN ? 0 : std::abs(w);
      height = ht == INT32_MIN ? 0 : std::abs(ht);
    }
  }
  if (width < 0 || height < 0) width = height = 0;
}

}  // namespace orvane::workshelf
