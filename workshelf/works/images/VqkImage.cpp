/*
 * Unpacks one image from its container and keeps it in memory for reading or saving. Loading from
 * a file goes through the in-memory parser, which checks everything before it stores anything. A
 * refused container therefore leaves both bytes and extension empty.
 */
#include "workshelf/works/images/VqkImage.h"

#include <cstring>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/RegularFile.h"

namespace orvane::workshelf {
namespace {

uint32_t readBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint16_t readBigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

std::array<uint8_t, 256> VqkImage::substitutionTable() {
  // An odd multiplier modulo 256 visits every byte once.
  std::array<uint8_t, 256> table{};
  // Index 0 gives 89, 1 gives 0 (256 cut to a byte) and 2 gives 167.
  for (unsigned i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>((i * 167u + 89u) & 0xFFu);
  return table;
}

void VqkImage::clear() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  extension_.clear();
}

void VqkImage::load(const std::string& path) {
  clear();
  std::string file;
  if (!platform::fs::readRegularFile(path, file)) return;
  loadFromBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

void VqkImage::loadFromBytes(const uint8_t* bytes, size_t size) {
  // Frees the current image first, so the argument must not point into this object's own bytes.
  clear();
  if (bytes == nullptr || size < kHeaderSize) return;
  if (std::memcmp(bytes, ".VQK", 4) != 0) return;
  // Both header fields are big-endian, and the size check above covers their positions.
  const uint32_t offset = readBigEndian32(bytes + 4);
  const uint16_t type = readBigEndian16(bytes + 44);
  std::string extension;
  if (type == 1) extension = "jpg";
  else if (type == 2) extension = "png";
  else return;
  // The substituted bytes lie behind the header and inside the first block
  // and the file; the offset comes from the file, so all three are checked.
  if (offset < kHeaderSize || offset + kSubstituted > std::min(kFirstBlock, size)) return;

  bytes_.assign(bytes + offset, bytes + size);
  const std::array<uint8_t, 256> table = substitutionTable();
  // Only these 16 bytes are mapped; the rest of the image is stored as it is.
  for (size_t i = 0; i < kSubstituted; ++i) bytes_[i] = table[bytes_[i]];
  extension_ = std::move(extension);
}

bool VqkImage::save(const std::string& path) const {
  return platform::fs::writeFileAtomic(
      path, std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
}

}  // namespace orvane::workshelf
