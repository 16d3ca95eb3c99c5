#pragma once
// Whole image files in one call, for the callers that hold a picture in memory:
// a PNG written from rows of 8-bit pixels, whole or not at all.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::imaging {

// Writes `height` rows of `width` BGR pixels, one every `stride` bytes, as a
// 24-bit PNG at `path`; false when it cannot be written (no file is left).
bool writeBgrPng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* bgr, size_t stride);

}  // namespace platform::imaging
