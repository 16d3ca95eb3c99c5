/*
 * Offers whole-picture reading and PNG writing on top of the decoder and encoder classes. Reading
 * decodes the full frame and packs it to three bytes a pixel. Both writers prepare a stream, one
 * on a file and one in memory, and share a single encoding sequence.
 */
#include "platform/imaging/ImageFiles.h"

#include <memory>

#include "platform/imaging/Decoder.h"
#include "platform/imaging/PngEncoder.h"

namespace platform::imaging {

bool readBgrPicture(const std::string& path, BgrPicture& picture, std::string& error) {
  std::unique_ptr<Decoder> decoder;
  std::shared_ptr<Frame> frame;
  PixelFormat format = PixelFormat::Bgr24;
  uint32_t width = 0, height = 0;
  const HResult opened = Decoder::createFromFilename(path, decoder);
  // The order matters: each call runs only if the one before succeeded, so the decoder and frame
  // are never used while null.
  if (failed(opened) || failed(decoder->getFrame(0, frame)) || failed(frame->getPixelFormat(format)) ||
      failed(frame->getSize(width, height))) {
    // Only the opening result picks the message; a later failure reads as "cannot be decoded".
    error = opened == kFileNotFound ? "cannot be opened" : opened == kUnknownFormat ? "is no JPEG, PNG or BMP file"
                                                                                     : "cannot be decoded";
    return false;
  }
  const uint32_t bytes = bytesPerPixel(format);
  std::vector<uint8_t> pixels(size_t(width) * height * bytes);
  if (failed(frame->copyPixels(nullptr, width * bytes, pixels.size(), pixels.data()))) {
    error = "cannot be decoded";
    return false;
  }
  if (format == PixelFormat::Bgra32) {
    // Packing in place works because a pixel never moves forward: pixel 2 goes from bytes 8 to 10
    // down to bytes 6 to 8, and each byte is read before it is overwritten.
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i)
      for (int c = 0; c < 3; ++c) pixels[i * 3 + c] = pixels[i * 4 + c];
    pixels.resize(size_t(width) * height * 3);
  }
  // The caller's picture changes only on success.
  picture = {width, height, std::move(pixels)};
  return true;
}

namespace {

bool encode(const std::shared_ptr<ImagingStream>& stream, uint32_t width, uint32_t height, PixelFormat format,
            const uint8_t* pixels, size_t stride) {
  PngEncoder encoder;
  std::shared_ptr<PngFrameEncode> frame;
  const PixelFormat asked = format;
  // Size and format are set before the pixels, and the frame is committed before the encoder. The
  // first failure stops the chain. Comparing with the requested format refuses a substitute, since
  // the pixels are passed on unconverted.
  return !failed(encoder.initialize(stream)) && !failed(encoder.createNewFrame(frame)) &&
         !failed(frame->initialize()) && !failed(frame->setSize(width, height)) &&
         !failed(frame->setPixelFormat(format)) && format == asked &&
         !failed(frame->writePixels(height, static_cast<uint32_t>(stride), uint64_t(stride) * height, pixels)) &&
         !failed(frame->commit()) && !failed(encoder.commit());
}

}  // namespace

bool writeBgrPng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* bgr, size_t stride) {
  auto stream = std::make_shared<ImagingStream>();
  return !failed(stream->initializeFromFilename(path)) &&
         encode(stream, width, height, PixelFormat::Bgr24, bgr, stride);
}

bool encodePng(uint32_t width, uint32_t height, PixelFormat format, const uint8_t* pixels, size_t stride,
               std::vector<uint8_t>& png) {
  auto stream = std::make_shared<ImagingStream>();
  if (failed(stream->initializeInMemory()) || !encode(stream, width, height, format, pixels, stride)) return false;
  // The output is assigned only after the encoder has committed, so a failure leaves the caller's
  // bytes as they were.
  png = stream->memory();
  return true;
}

}  // namespace platform::imaging
