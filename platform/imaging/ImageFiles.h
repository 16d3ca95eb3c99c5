#pragma once
// Whole image files in one call, for the callers that hold a picture in memory:
// a JPEG, PNG or BMP file read into 8-bit BGR pixels, and a PNG written from
// them, whole or not at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::imaging {

// Writes `height` rows of `width` BGR pixels, one every `stride` bytes, as a
// 24-bit PNG at `path`; false when it cannot be written (no file is left).
struct BgrPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgr;  // rows of width × 3 bytes, top first
};
// Reads a JPEG, PNG or BMP file (transparency dropped); false with `error`
// when it cannot be read.
bool readBgrPicture(const std::string& path, BgrPicture& picture, std::string& error);

bool writeBgrPng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* bgr, size_t stride);

}  // namespace platform::imaging
