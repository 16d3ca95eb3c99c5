#pragma once
// One image file opened through the platform's image codecs for one use: its
// size, whether its colours are sRGB, rectangles of its rows as R, G, B bytes
// (converted to sRGB where they are not), and PNG copies at any size.
// Made on one thread and used only there.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/ImagingFactory.h"

namespace orvane::sdk::rendering::images {

class SystemImage {
 public:
  // Opens the file; a failed status or a missing frame is what users answer as 2011.
  explicit SystemImage(const std::string& path);
  ~SystemImage();
  SystemImage(const SystemImage&) = delete;
  SystemImage& operator=(const SystemImage&) = delete;

  platform::imaging::HResult status() const { return status_; }
  bool hasFrame() const { return frame_ != nullptr; }
  // Status good and a frame there.
  bool isOpen() const { return !platform::imaging::failed(status_) && frame_ != nullptr; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool isSRGB() const { return sRGB_; }

  // The order of a pixel's three bytes: B, G, R is how the codecs hand rows out, and
  // how a BMP file stores them.
  enum class Order { Rgb, Bgr };
  // Fills `rows` (each width × 3 bytes) with the rectangle as R, G, B (or B, G, R); 0, 2012 or 2021.
  int32_t GetImageLine(uint8_t* const* rows, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                       Order order = Order::Rgb);
  // Writes the frame scaled to width × height, in sRGB, as a 32-bit PNG; 0, 2012 or 2021.
  int32_t resizeToPNG(const std::string& path, uint32_t width, uint32_t height);
  // Writes width × height BGRA pixels (stride width × 4) as a PNG; 0 or 2021.
  int32_t writeToPNG(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels);

 private:
  void checkSRGB();
  int32_t createColorTransform(platform::imaging::PixelFormat format);
  int32_t createConverter(const platform::imaging::BitmapSourcePtr& source, platform::imaging::PixelFormat format,
                          uint32_t width, uint32_t height);
  // The stage rows are read from: the converter or the colour transform.
  int32_t prepareSource(platform::imaging::PixelFormat format, uint32_t width, uint32_t height);

  platform::imaging::HResult status_ = platform::imaging::kOk;
  std::unique_ptr<platform::imaging::ImagingFactory> factory_;
  std::unique_ptr<platform::imaging::Decoder> decoder_;
  std::shared_ptr<platform::imaging::Frame> frame_;
  std::shared_ptr<platform::imaging::FormatConverter> converter_;
  std::shared_ptr<platform::imaging::BitmapScaler> scaler_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  static constexpr int kBytesPerPixel = 3;
  bool sRGB_ = true;
  bool transformFailed_ = false;
  std::vector<platform::imaging::ColorContextPtr> colorContexts_;
  platform::imaging::ColorContextPtr targetContext_;
  std::shared_ptr<platform::imaging::ColorTransform> colorTransform_;
  platform::imaging::BitmapSourcePtr source_;
};

}  // namespace orvane::sdk::rendering::images
