// Image dimensions from the file header alone, for the formats the data manager
// meets in templates and photos.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "workshelf/core/FileUtil.h"

namespace orvane::workshelf {
namespace {

uint32_t be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
// Widened before the shift: a first byte of 0x80 or more would overflow a signed int.
uint32_t be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
int32_t le32(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                              (uint32_t(p[3]) << 24));
}

bool readAt(std::ifstream& in, std::streamoff offset, unsigned char* buf, size_t n) {
  // An earlier short read leaves the fail bit set, and seekg would then do nothing.
  in.clear();
  in.seekg(offset);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n)));
}

// Walks the marker segments up to the first frame header.
void jpegSize(std::ifstream& in, int& width, int& height) {
  std::streamoff pos = 2;
  unsigned char m[2];
  while (readAt(in, pos, m, 2)) {
    if (m[0] != 0xFF) return;
    const unsigned char marker = m[1];
    if (marker == 0xFF) {  // fill byte
      // Moves by one byte, since the second 0xFF may itself begin the marker.
      pos += 1;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return;  // end of image, start of scan
    unsigned char seg[7];
    if (!readAt(in, pos + 2, seg, 7)) return;
    // 0xC0 to 0xCF are frame headers except 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC
    // (arithmetic coding). seg holds the length in bytes 0-1, the precision in 2, then height and
    // width.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      height = static_cast<int>(be16(seg + 3));
      width = static_cast<int>(be16(seg + 5));
      return;
    }
    const uint32_t length = be16(seg);
    if (length < 2) return;
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 puts
    // the next marker at 20.
    pos += 2 + length;
  }
}

}  // namespace

void getImageSize(const std::string& path, int& width, int& height) {
  width = 0;
  height = 0;
  std::ifstream in(path, std::ios::binary);
  unsigned char h[30] = {};
  if (!in || !in.read(reinterpret_cast<char*>(h), sizeof h)) {
    // A file shorter than 30 bytes is still examined, with the unread rest of h left zero.
    in.clear();
    if (!in.is_open()) return;
  }
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The signature takes 8 bytes and the chunk length 4, so IHDR stands at 12 and its width at 16.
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
      // The absolute value of INT32_MIN does not fit an int32_t, so that value becomes 0.
      width = w == INT32_MIN ? 0 : std::abs(w);
      height = ht == INT32_MIN ? 0 : std::abs(ht);
    }
  }
  // A PNG width of 0x80000000 turns negative in the cast; both sizes then become 0.
  if (width < 0 || height < 0) width = height = 0;
}

}  // namespace orvane::workshelf
