#pragma once
// Writing a PNG file: a stream over the target file, an encoder on the stream,
// one frame with its size and pixel format, rows written in pieces, then the
// frame and the encoder committed. The file appears only when the encoder
// commits (it is written beside the target and renamed over it). A stream in
// memory collects the same bytes for a caller that keeps them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/BitmapSource.h"

namespace platform::fs {
class AtomicOutputFile;
}

namespace platform::imaging {

class ImagingStream {
 public:
  ImagingStream();
  ~ImagingStream();
  HResult initializeFromFilename(const std::string& path);
  // The same over a writer its caller made: the caller knows the temporary's
  // name before the file exists (to keep a folder's clean-up off it).
  HResult initializeFromFile(std::unique_ptr<fs::AtomicOutputFile> file);
  // Into memory() instead of a file.
  HResult initializeInMemory();
  HResult write(const void* data, size_t size);
  HResult commit();
  // The bytes written to a stream in memory.
  const std::vector<uint8_t>& memory() const { return memory_; }

 private:
  std::unique_ptr<fs::AtomicOutputFile> file_;
  bool inMemory_ = false;
  std::vector<uint8_t> memory_;
};

class PngFrameEncode;

class PngEncoder {
 public:
  HResult initialize(std::shared_ptr<ImagingStream> stream);
  HResult createNewFrame(std::shared_ptr<PngFrameEncode>& frame);
  // Ends the file; the frame must have been committed.
  HResult commit();

 private:
  std::shared_ptr<ImagingStream> stream_;
  std::shared_ptr<PngFrameEncode> frame_;
  bool committed_ = false;
};

class PngFrameEncode {
 public:
  explicit PngFrameEncode(std::shared_ptr<ImagingStream> stream);
  ~PngFrameEncode();
  PngFrameEncode(const PngFrameEncode&) = delete;
  PngFrameEncode& operator=(const PngFrameEncode&) = delete;

  HResult initialize();
  HResult setSize(uint32_t width, uint32_t height);
  // 24-bit BGR and 32-bit BGRA are written as they are; `format` answers the one taken.
  HResult setPixelFormat(PixelFormat& format);
  // Appends `lineCount` rows, one every `stride` bytes.
  HResult writePixels(uint32_t lineCount, uint32_t stride, uint64_t bufferSize, const uint8_t* pixels);
  // Every row must have been written.
  HResult commit();
  bool committed() const { return committed_; }

  struct State;  // public only for libpng's callbacks

 private:
  HResult fail(HResult result);

  std::shared_ptr<ImagingStream> stream_;
  std::unique_ptr<State> state_;
  bool initialized_ = false;
  bool committed_ = false;
  bool failed_ = false;
  uint32_t width_ = 0, height_ = 0;
  bool formatSet_ = false;
  PixelFormat format_ = PixelFormat::Bgra32;
  uint32_t written_ = 0;
};

}  // namespace platform::imaging
