#pragma once
// The shape shared by every stage of an imaging pipeline: a decoded frame, a
// colour transform, a scaler or a format converter. Each hands out any
// rectangle of its pixels and pulls from the stage before it only the rows
// that rectangle needs.
#include <cstdint>
#include <memory>

namespace platform::imaging {

// Results of the imaging calls, negative on failure (they are logged as hex).
using HResult = int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kFail = static_cast<HResult>(0x80004005u);
inline constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult kInvalidArgument = static_cast<HResult>(0x80070057u);
inline constexpr HResult kFileNotFound = static_cast<HResult>(0x80070002u);
inline constexpr HResult kWriteFault = static_cast<HResult>(0x8007001Du);
inline constexpr HResult kDiskFull = static_cast<HResult>(0x80070070u);
inline constexpr HResult kWrongState = static_cast<HResult>(0x88982F04u);
inline constexpr HResult kNotInitialized = static_cast<HResult>(0x88982F0Cu);
inline constexpr HResult kOutOfRange = static_cast<HResult>(0x88982F05u);
inline constexpr HResult kUnknownFormat = static_cast<HResult>(0x88982F50u);
inline constexpr HResult kBadImage = static_cast<HResult>(0x88982F60u);
inline constexpr HResult kBadHeader = static_cast<HResult>(0x88982F61u);
// The image data ends before the picture does (a file cut short).
inline constexpr HResult kStreamRead = static_cast<HResult>(0x88982F72u);
inline constexpr HResult kFrameMissing = static_cast<HResult>(0x88982F62u);
inline constexpr HResult kTooLarge = static_cast<HResult>(0x88982F63u);
inline constexpr HResult kUnsupportedPixelFormat = static_cast<HResult>(0x88982F80u);
inline constexpr HResult kUnsupportedOperation = static_cast<HResult>(0x88982F81u);

inline bool failed(HResult result) { return result < 0; }

// Byte orders of the pixels a stage hands out.
enum class PixelFormat : uint8_t {
  Bgr24,   // B, G, R
  Bgra32,  // B, G, R, alpha
};

inline uint32_t bytesPerPixel(PixelFormat format) { return format == PixelFormat::Bgr24 ? 3 : 4; }

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class BitmapSource {
 public:
  virtual ~BitmapSource() = default;

  virtual HResult getSize(uint32_t& width, uint32_t& height) const = 0;
  virtual HResult getPixelFormat(PixelFormat& format) const = 0;
  // Copies `rect` (the whole bitmap when null) into `buffer`, one row every
  // `stride` bytes. The rectangle must lie inside the bitmap and the buffer
  // must hold it.
  virtual HResult copyPixels(const Rect* rect, uint32_t stride, uint64_t bufferSize,
                             uint8_t* buffer) = 0;
};

using BitmapSourcePtr = std::shared_ptr<BitmapSource>;

// A stage that hands out the pixels of one source at the source's size, in a
// byte layout of its own.
class SourceStage : public BitmapSource {
 public:
  HResult getSize(uint32_t& width, uint32_t& height) const override;
  HResult getPixelFormat(PixelFormat& format) const override;

 protected:
  // kWrongState when a source is attached already.
  HResult attach(BitmapSourcePtr source, PixelFormat format);
  // Checks a copy request against the source's size and this stage's format;
  // `area` is the rectangle to fill, empty when there is nothing to do.
  HResult checkRequest(const Rect* rect, uint32_t stride, uint64_t bufferSize, const uint8_t* buffer,
                       Rect& area) const;

  BitmapSourcePtr source_;
  PixelFormat sourceFormat_ = PixelFormat::Bgr24;
  PixelFormat format_ = PixelFormat::Bgr24;
};

// Checks a copyPixels request against a bitmap of width × height; fills
// `area` with the rectangle to copy (the whole bitmap for a null one).
HResult checkCopyRequest(const Rect* rect, uint32_t width, uint32_t height, uint32_t pixelBytes,
                         uint32_t stride, uint64_t bufferSize, Rect& area);

}  // namespace platform::imaging
