#include "platform/imaging/ImageFiles.h"

#include <memory>

#include "platform/imaging/PngEncoder.h"

namespace platform::imaging {

bool writeBgrPng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* bgr, size_t stride) {
  auto stream = std::make_shared<ImagingStream>();
  PngEncoder encoder;
  std::shared_ptr<PngFrameEncode> frame;
  PixelFormat format = PixelFormat::Bgr24;
  return !failed(stream->initializeFromFilename(path)) && !failed(encoder.initialize(stream)) &&
         !failed(encoder.createNewFrame(frame)) && !failed(frame->initialize()) &&
         !failed(frame->setSize(width, height)) && !failed(frame->setPixelFormat(format)) &&
         format == PixelFormat::Bgr24 &&
         !failed(frame->writePixels(height, static_cast<uint32_t>(stride), uint64_t(stride) * height, bgr)) &&
         !failed(frame->commit()) && !failed(encoder.commit());
}

}  // namespace platform::imaging
