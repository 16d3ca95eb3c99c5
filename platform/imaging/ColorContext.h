#pragma once
// The colour description of a frame: an embedded ICC profile, or the colour
// space named by a photo's EXIF data (1 sRGB, 2 Adobe RGB).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/imaging/BitmapSource.h"

namespace platform::imaging {

enum class ColorContextType : uint8_t { Uninitialized, Profile, ExifColorSpace };

class ColorContext {
 public:
  HResult getType(ColorContextType& type) const;
  // The profile bytes of a profile context: a copy, or a view of the held bytes
  // (null for a context of another type) that lives as long as the context.
  HResult getProfileBytes(std::vector<uint8_t>& bytes) const;
  const std::vector<uint8_t>* profileBytes() const;
  HResult getExifColorSpace(uint32_t& value) const;

  HResult initializeFromMemory(const uint8_t* data, size_t size);
  // Shares the bytes instead of copying them.
  HResult initializeFromProfile(std::shared_ptr<const std::vector<uint8_t>> profile);
  HResult initializeFromExifColorSpace(uint32_t value);

 private:
  ColorContextType type_ = ColorContextType::Uninitialized;
  std::shared_ptr<const std::vector<uint8_t>> profile_;
  uint32_t exifColorSpace_ = 0;
};

using ColorContextPtr = std::shared_ptr<ColorContext>;

// The ICC profile an EXIF colour space stands for (1 sRGB, 2 Adobe RGB
// (1998)), built with LittleCMS; empty for other values.
std::vector<uint8_t> exifColorSpaceProfile(uint32_t value);

}  // namespace platform::imaging
