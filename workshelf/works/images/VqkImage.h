#pragma once
// The program's image container (".vqk"): one JPEG or PNG image behind a
// 60-byte header, the image's first 16 bytes stored substituted.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::workshelf {

class VqkImage {
 public:
  static constexpr size_t kHeaderSize = 60;
  static constexpr size_t kFirstBlock = 1024;
  static constexpr size_t kSubstituted = 16;

  VqkImage() = default;

  // Reads and restores the image; on any failure the image stays empty.
  void load(const std::string& path);
  // The same from a container held in memory.
  void loadFromBytes(const uint8_t* bytes, size_t size);
  std::string getExtension() const { return extension_; }
  // The image bytes alone, written whole or not at all. True when written
  // (the format's own callers ignore it).
  bool save(const std::string& path) const;

  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // Stored byte -> image byte. A permutation, so a writer can invert it.
  static std::array<uint8_t, 256> substitutionTable();

 private:
  void clear();

  std::vector<uint8_t> bytes_;
  std::string extension_;
};

}  // namespace orvane::workshelf
