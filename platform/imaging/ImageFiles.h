#pragma once
// Whole image files in one call, for the callers that hold a picture in memory:
// a JPEG, PNG or BMP file read into 8-bit BGR pixels, and a PNG written from
// them, whole or not at all, or encoded into memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/BitmapSource.h"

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

// A PNG of `height` rows of `width` pixels of 24-bit BGR or 32-bit BGRA
// (transparency kept), one row every `stride` bytes, into `png`; false when
// it cannot be encoded.
bool encodePng(uint32_t width, uint32_t height, PixelFormat format, const uint8_t* pixels, size_t stride,
               std::vector<uint8_t>& png);

}  // namespace platform::imaging
