/*
 * Writes a single-image PNG through libpng into a file or a memory buffer. The stream is given its
 * target first, then the encoder creates one frame on it, and the frame takes its size and format
 * before any rows. Compressed bytes flow from libpng through onWrite() into the stream. The frame
 * is committed before the encoder, whose own commit then commits the stream. libpng's errors jump
 * back into guarded() and come out as result codes.
 */
#include "platform/imaging/PngEncoder.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "platform/fs/AtomicOutputFile.h"

namespace platform::imaging {

// --- stream -----------------------------------------------------------------

ImagingStream::ImagingStream() = default;
ImagingStream::~ImagingStream() = default;

HResult ImagingStream::initializeFromFilename(const std::string& path) {
  return initializeFromFile(std::make_unique<fs::AtomicOutputFile>(path));
}

HResult ImagingStream::initializeFromFile(std::unique_ptr<fs::AtomicOutputFile> file) {
  if (file_ != nullptr || inMemory_) return kWrongState;
  if (file == nullptr) return kInvalidArgument;
  // file_ is set after a successful open, so a failed attempt leaves the stream uninitialised and
  // another target can still be given.
  if (!file->open()) return file->error() == ENOENT ? kFileNotFound : kWriteFault;
  file_ = std::move(file);
  return kOk;
}

HResult ImagingStream::initializeInMemory() {
  if (file_ != nullptr || inMemory_) return kWrongState;
  inMemory_ = true;
  return kOk;
}

HResult ImagingStream::write(const void* data, size_t size) {
  if (inMemory_) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Exceptions become result codes here because libpng's C frames lie between this call and the
    // encoder, and must not be unwound by a throw.
    try {
      memory_.insert(memory_.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    } catch (const std::length_error&) {
      return kOutOfMemory;
    }
    return kOk;
  }
  if (file_ == nullptr) return kNotInitialized;
  if (file_->write(data, size)) return kOk;
  return file_->error() == ENOSPC ? kDiskFull : kWriteFault;
}

HResult ImagingStream::commit() {
  if (inMemory_) return kOk;
  if (file_ == nullptr) return kNotInitialized;
  if (file_->commit()) return kOk;
  return file_->error() == ENOSPC ? kDiskFull : kWriteFault;
}

// --- encoder ----------------------------------------------------------------

HResult PngEncoder::initialize(std::shared_ptr<ImagingStream> stream) {
  if (stream_ != nullptr) return kWrongState;
  if (stream == nullptr) return kInvalidArgument;
  stream_ = std::move(stream);
  return kOk;
}

HResult PngEncoder::createNewFrame(std::shared_ptr<PngFrameEncode>& frame) {
  if (stream_ == nullptr) return kNotInitialized;
  if (frame_ != nullptr) return kWrongState;  // one frame per PNG file
  frame_ = std::make_shared<PngFrameEncode>(stream_);
  frame = frame_;
  return kOk;
}

HResult PngEncoder::commit() {
  if (stream_ == nullptr) return kNotInitialized;
  // The image must have its end chunk before the stream is committed. committed_ is set on success
  // alone, so a failed stream commit does not block another call.
  if (committed_ || frame_ == nullptr || !frame_->committed()) return kWrongState;
  const HResult result = stream_->commit();
  if (!failed(result)) committed_ = true;
  return result;
}

// --- frame ------------------------------------------------------------------

struct PngFrameEncode::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ImagingStream* stream = nullptr;
  HResult writeResult = kOk;
  bool headerWritten = false;
};

namespace {

// libpng requires that its error handler does not return; the jump lands in the guarded() call
// that is running.
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, size_t size) {
  auto* state = static_cast<PngFrameEncode::State*>(png_get_io_ptr(png));
  const HResult result = state->stream->write(data, size);
  if (failed(result)) {
    // The jump carries no detail, so the stream's result is stored first for the frame to return,
    // for example kDiskFull instead of kFail.
    state->writeResult = result;
    png_error(png, "write failed");
  }
}

// An empty function is passed because libpng's default flush would treat the State pointer as a
// stdio file.
void onFlush(png_structp) {}

template <typename Step>
bool guarded(png_structp png, Step&& step) {
  // setjmp runs in this frame, which stays live while step() runs. A jump skips the frames above
  // it without running destructors, so a step should hold raw pointers and plain values.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  step();
  return true;
}

}  // namespace

PngFrameEncode::PngFrameEncode(std::shared_ptr<ImagingStream> stream)
    : stream_(std::move(stream)), state_(std::make_unique<State>()) {}

PngFrameEncode::~PngFrameEncode() {
  // The info struct can be null here if initialize() failed halfway.
  if (state_->png != nullptr) png_destroy_write_struct(&state_->png, state_->info != nullptr ? &state_->info : nullptr);
}

HResult PngFrameEncode::fail(HResult result) {
  failed_ = true;
  return result;
}

HResult PngFrameEncode::initialize() {
  if (initialized_) return kWrongState;
  State& s = *state_;
  s.stream = stream_.get();
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (s.png == nullptr) return kOutOfMemory;
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) return kOutOfMemory;
  png_set_write_fn(s.png, &s, onWrite, onFlush);
  initialized_ = true;
  return kOk;
}

HResult PngFrameEncode::setSize(uint32_t width, uint32_t height) {
  // Once rows are written the size is fixed, which also keeps written_ from exceeding height_.
  if (!initialized_ || written_ != 0) return kWrongState;
  if (width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) return kInvalidArgument;
  width_ = width;
  height_ = height;
  return kOk;
}

HResult PngFrameEncode::setPixelFormat(PixelFormat& format) {
  if (!initialized_ || written_ != 0) return kWrongState;
  format_ = format;
  formatSet_ = true;
  return kOk;
}

HResult PngFrameEncode::writePixels(uint32_t lineCount, uint32_t stride, uint64_t bufferSize,
                                    const uint8_t* pixels) {
  if (!initialized_ || failed_ || committed_) return kWrongState;
  if (width_ == 0 || !formatSet_) return kWrongState;
  if (lineCount == 0) return kOk;
  // The remaining rows are compared by subtraction, which cannot wrap while written_ is at most
  // height_.
  if (pixels == nullptr || lineCount > height_ - written_) return kInvalidArgument;
  const uint64_t rowBytes = static_cast<uint64_t>(width_) * bytesPerPixel(format_);
  // The last row needs no padding: 3 lines of 10 pixels at 3 bytes with a stride of 32 need 32 × 2
  // + 30 = 94 bytes. The 64-bit products keep large sizes from wrapping.
  if (stride < rowBytes || bufferSize < static_cast<uint64_t>(stride) * (lineCount - 1) + rowBytes)
    return kInvalidArgument;
  State& s = *state_;
  png_structp png = s.png;
  png_infop info = s.info;
  const uint32_t width = width_, height = height_;
  const bool alpha = format_ == PixelFormat::Bgra32;
  // The header goes out with the first rows, when size and format are both known; later calls
  // append rows only.
  const bool header = !s.headerWritten;
  const bool ok = guarded(png, [&] {
    if (header) {
      png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                   PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png, info);
      // PNG stores red first, so libpng swaps the blue and red of each row as it writes.
      png_set_bgr(png);
    }
    for (uint32_t i = 0; i < lineCount; ++i)
      png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(i) * stride));
  });
  // After an error failed_ stays set, and further writes and the commit are refused.
  if (!ok) return fail(failed(s.writeResult) ? s.writeResult : kFail);
  s.headerWritten = true;
  written_ += lineCount;
  return kOk;
}

HResult PngFrameEncode::commit() {
  if (!initialized_ || failed_ || committed_) return kWrongState;
  // Every row must be written; the zero test catches a size never set, where 0 rows of 0 would
  // otherwise pass.
  if (written_ != height_ || height_ == 0) return kWrongState;
  State& s = *state_;
  png_structp png = s.png;
  png_infop info = s.info;
  if (!guarded(png, [&] { png_write_end(png, info); })) return fail(failed(s.writeResult) ? s.writeResult : kFail);
  committed_ = true;
  return kOk;
}

}  // namespace platform::imaging
