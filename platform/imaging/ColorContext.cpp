/*
 * Holds a frame's colour description and builds the standard profiles that EXIF values stand for.
 * A context starts uninitialised, is set once by one of the initialize methods, and afterwards its
 * type decides which getter answers. Profile bytes sit behind a shared pointer, so a frame and its
 * contexts can hold one block.
 */
#include "platform/imaging/ColorContext.h"

#include <lcms2.h>

namespace platform::imaging {

namespace {

// Serialises a profile and takes ownership of it: the handle is closed on each path, so the caller
// must not use it again. Null or a failed save gives empty bytes.
std::vector<uint8_t> saved(cmsHPROFILE profile) {
  std::vector<uint8_t> bytes;
  cmsUInt32Number size = 0;
  // The first call, without a buffer, only reports the size; the second fills the block made to
  // that size.
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size != 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  return bytes;
}

// Adobe RGB (1998): D65 white, its three primaries and a pure gamma of 563/256.
cmsHPROFILE adobeRgb() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  // One curve serves all three channels. The profile keeps its own copy, so the curve is freed
  // right after.
  cmsHPROFILE profile = gamma != nullptr ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
  if (gamma != nullptr) cmsFreeToneCurve(gamma);
  return profile;
}

}  // namespace

HResult ColorContext::getType(ColorContextType& type) const {
  type = type_;
  return kOk;
}

HResult ColorContext::getProfileBytes(std::vector<uint8_t>& bytes) const {
  if (type_ != ColorContextType::Profile) return kNotInitialized;
  bytes = *profile_;
  return kOk;
}

const std::vector<uint8_t>* ColorContext::profileBytes() const {
  return type_ == ColorContextType::Profile ? profile_.get() : nullptr;
}

HResult ColorContext::getExifColorSpace(uint32_t& value) const {
  if (type_ != ColorContextType::ExifColorSpace) return kNotInitialized;
  value = exifColorSpace_;
  return kOk;
}

HResult ColorContext::initializeFromMemory(const uint8_t* data, size_t size) {
  // A context is never re-initialised, so bytes handed out by profileBytes stay valid while the
  // context lives.
  if (type_ != ColorContextType::Uninitialized) return kWrongState;
  if (data == nullptr || size == 0) return kInvalidArgument;
  return initializeFromProfile(std::make_shared<const std::vector<uint8_t>>(data, data + size));
}

HResult ColorContext::initializeFromProfile(std::shared_ptr<const std::vector<uint8_t>> profile) {
  if (type_ != ColorContextType::Uninitialized) return kWrongState;
  if (profile == nullptr || profile->empty()) return kInvalidArgument;
  profile_ = std::move(profile);
  type_ = ColorContextType::Profile;
  return kOk;
}

HResult ColorContext::initializeFromExifColorSpace(uint32_t value) {
  if (type_ != ColorContextType::Uninitialized) return kWrongState;
  exifColorSpace_ = value;
  type_ = ColorContextType::ExifColorSpace;
  return kOk;
}

std::vector<uint8_t> exifColorSpaceProfile(uint32_t value) {
  // Both profiles are built on the first call, whatever the value, and later calls only copy the
  // bytes.
  static const std::vector<uint8_t> srgb = saved(cmsCreate_sRGBProfile());
  static const std::vector<uint8_t> adobe = saved(adobeRgb());
  if (value == 1) return srgb;
  if (value == 2) return adobe;
  return {};
}

}  // namespace platform::imaging
