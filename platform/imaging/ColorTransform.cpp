/*
 * Runs a source's pixels through a LittleCMS transform as they are requested. Initialising opens
 * both colour descriptions as ICC profiles, builds the transform from them and then attaches the
 * source. Each copy request is split into bands of rows, which are read into a scratch buffer and
 * converted straight into the caller's buffer. Alpha is copied, filled with 255 or dropped,
 * depending on the two pixel formats.
 */
#include "platform/imaging/ColorTransform.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>

namespace platform::imaging {

namespace {

// Rows converted per request to the source.
constexpr uint64_t kChunkBytes = 1u << 20;

// Returns a handle the caller must close, or null when the context is uninitialised, names an EXIF
// value without a profile, or holds bytes LittleCMS cannot open.
cmsHPROFILE openProfile(const ColorContext& context) {
  ColorContextType type;
  context.getType(type);
  std::vector<uint8_t> built;
  const std::vector<uint8_t>* bytes = &built;
  if (type == ColorContextType::Profile) {
    bytes = context.profileBytes();  // read in place
  } else if (type == ColorContextType::ExifColorSpace) {
    uint32_t value = 0;
    context.getExifColorSpace(value);
    built = exifColorSpaceProfile(value);
  }
  if (bytes == nullptr || bytes->empty()) return nullptr;
  // LittleCMS copies the block when opening it for reading, so the local bytes may go away while
  // the handle is in use.
  return cmsOpenProfileFromMem(bytes->data(), static_cast<cmsUInt32Number>(bytes->size()));
}

cmsUInt32Number cmsFormat(PixelFormat format) {
  return format == PixelFormat::Bgr24 ? TYPE_BGR_8 : TYPE_BGRA_8;
}

}  // namespace

ColorTransform::~ColorTransform() {
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

HResult ColorTransform::initialize(BitmapSourcePtr source, const ColorContext& from, const ColorContext& to,
                                   PixelFormat format) {
  // The transform pointer doubles as the mark of an initialised stage, so a second call is
  // refused.
  if (transform_ != nullptr) return kWrongState;
  if (source == nullptr) return kInvalidArgument;
  PixelFormat sourceFormat;
  HResult result = source->getPixelFormat(sourceFormat);
  if (failed(result)) return result;
  cmsHPROFILE input = openProfile(from);
  cmsHPROFILE output = openProfile(to);
  cmsHTRANSFORM transform = nullptr;
  // The pixel formats here are three colour channels with or without alpha, so a CMYK or grey
  // profile cannot be paired with them.
  if (input != nullptr && output != nullptr && cmsGetColorSpace(input) == cmsSigRgbData &&
      cmsGetColorSpace(output) == cmsSigRgbData) {
    // LittleCMS can copy alpha only when both sides carry it; any other pairing leaves the flag
    // out.
    const bool bothAlpha = sourceFormat == PixelFormat::Bgra32 && format == PixelFormat::Bgra32;
    transform = cmsCreateTransform(input, cmsFormat(sourceFormat), output, cmsFormat(format), INTENT_PERCEPTUAL,
                                   bothAlpha ? cmsFLAGS_COPY_ALPHA : 0);
  }
  // A finished transform no longer needs its profiles, so both are closed whether or not it was
  // made.
  if (input != nullptr) cmsCloseProfile(input);
  if (output != nullptr) cmsCloseProfile(output);
  if (transform == nullptr) return kUnsupportedOperation;
  transform_ = transform;
  return attach(std::move(source), format);
}

HResult ColorTransform::copyPixels(const Rect* rect, uint32_t stride, uint64_t bufferSize, uint8_t* buffer) {
  Rect area;
  HResult result = checkRequest(rect, stride, bufferSize, buffer, area);
  if (failed(result) || area.width == 0 || area.height == 0) return result;

  const uint32_t inRow = static_cast<uint32_t>(area.width) * bytesPerPixel(sourceFormat_);
  // As many whole rows as fit in 1 MiB, but at least one and no more than asked for. A 1000 pixel
  // wide BGR area has 3000 byte rows, so a band is 349 rows; a row above 1 MiB gives 0, which is
  // raised to 1.
  const int32_t chunk = static_cast<int32_t>(std::clamp<uint64_t>(kChunkBytes / inRow, 1, area.height));
  scratch_.resize(static_cast<size_t>(inRow) * chunk);
  // Without the copy flag LittleCMS leaves the output's alpha byte untouched, so an alpha the
  // source lacks has to be written afterwards.
  const bool fillAlpha = format_ == PixelFormat::Bgra32 && sourceFormat_ != PixelFormat::Bgra32;
  for (int32_t done = 0; done < area.height; done += chunk) {
    // The last band may be shorter than the others.
    const int32_t rows = std::min(chunk, area.height - done);
    const Rect part{area.x, area.y + done, area.width, rows};
    result = source_->copyPixels(&part, inRow, scratch_.size(), scratch_.data());
    if (failed(result)) return result;
    uint8_t* out = buffer + static_cast<size_t>(done) * stride;
    // Input rows are packed at inRow bytes while output rows keep the caller's stride; the two
    // zeros are plane strides, which interleaved pixels do not use.
    cmsDoTransformLineStride(static_cast<cmsHTRANSFORM>(transform_), scratch_.data(), out,
                             static_cast<cmsUInt32Number>(area.width), static_cast<cmsUInt32Number>(rows), inRow,
                             stride, 0, 0);
    if (fillAlpha) {
      for (int32_t r = 0; r < rows; ++r) {
        uint8_t* px = out + static_cast<size_t>(r) * stride;
        for (int32_t x = 0; x < area.width; ++x) px[x * 4 + 3] = 255;
      }
    }
  }
  return kOk;
}

}  // namespace platform::imaging
