/*
 * Recognises an image file by its first bytes, opens the matching codec's frame and serves
 * rectangles from a decoder that only moves forward. The base class keeps the row position and
 * calls the codec through restart, readRow and skipRows. A request goes through seek for each row
 * that is not the remembered one. Requests change the position and the row buffers, so one frame's
 * requests must not overlap in time.
 */
#include "platform/imaging/Decoder.h"

#include <cstdio>
#include <cstring>

namespace platform::imaging {

Frame::Frame(uint32_t width, uint32_t height, PixelFormat format, Description description)
    : width_(width), height_(height), format_(format), description_(std::move(description)) {
  // The profile moves into a shared constant block, which getColorContexts hands to contexts
  // without copying. No profile leaves the pointer null.
  if (!description_.profile.empty())
    profile_ = std::make_shared<const std::vector<uint8_t>>(std::move(description_.profile));
  description_.profile = {};
}

HResult Frame::getSize(uint32_t& width, uint32_t& height) const {
  width = width_;
  height = height_;
  return kOk;
}

HResult Frame::getPixelFormat(PixelFormat& format) const {
  format = format_;
  return kOk;
}

// The available descriptions are listed first, so actual gives their full number even when fewer
// contexts are passed. Contexts beyond that number stay untouched. A context that was already
// initialised fails with its own error, and those filled before it keep their contents.
HResult Frame::getColorContexts(uint32_t count, ColorContext* const* contexts, uint32_t& actual) const {
  std::vector<std::pair<bool, uint32_t>> found;  // (is profile, EXIF value)
  if (profile_ != nullptr) found.emplace_back(true, 0);
  if (description_.hasExifColorSpace) found.emplace_back(false, description_.exifColorSpace);
  actual = static_cast<uint32_t>(found.size());
  if (count == 0) return kOk;
  if (contexts == nullptr) return kInvalidArgument;
  for (uint32_t i = 0; i < count && i < found.size(); ++i) {
    if (contexts[i] == nullptr) return kInvalidArgument;
    const HResult result =
        found[i].first
            ? contexts[i]->initializeFromProfile(profile_)
            : contexts[i]->initializeFromExifColorSpace(found[i].second);
    if (failed(result)) return result;
  }
  return kOk;
}

// The general way to skip is to decode each row and throw it away. It uses a buffer of its own so
// that the remembered last row stays intact.
HResult Frame::skipRows(uint32_t count) {
  scratch_.resize(static_cast<size_t>(width_) * bytesPerPixel(format_));
  for (uint32_t i = 0; i < count; ++i) {
    const HResult result = readRow(scratch_.data());
    if (failed(result)) return result;
  }
  return kOk;
}

// Brings the decoder to the point where readRow yields the given row. Standing at row 10, a
// request for row 15 skips 5 rows, while one for row 4 restarts and skips 4.
HResult Frame::seek(uint32_t row) {
  if (!positioned_ || row < nextRow_) {
    nextRow_ = 0;
    const HResult result = restart();
    if (failed(result)) return result;
    positioned_ = true;
  }
  if (row > nextRow_) {
    const HResult result = skipRows(row - nextRow_);
    if (failed(result)) {
      // After a failed skip the decoder's place is unknown, so the next seek must restart.
      positioned_ = false;
      return result;
    }
    nextRow_ = row;
  }
  return kOk;
}

HResult Frame::copyPixels(const Rect* rect, uint32_t stride, uint64_t bufferSize, uint8_t* buffer) {
  const uint32_t pixelBytes = bytesPerPixel(format_);
  Rect area;
  HResult result = checkCopyRequest(rect, width_, height_, pixelBytes, stride, bufferSize, area);
  if (failed(result) || area.width == 0 || area.height == 0) return result;
  if (buffer == nullptr) return kInvalidArgument;
  const size_t rowBytes = static_cast<size_t>(width_) * pixelBytes;
  const size_t offset = static_cast<size_t>(area.x) * pixelBytes;
  const size_t copyBytes = static_cast<size_t>(area.width) * pixelBytes;
  const bool fullWidth = offset == 0 && copyBytes == rowBytes;
  // The row size is fixed for a frame, so this allocates on the first request only.
  if (lastRow_.size() != rowBytes) {
    lastRow_.assign(rowBytes, 0);
    lastRowIndex_ = -1;
  }
  for (int32_t i = 0; i < area.height; ++i) {
    const uint32_t row = static_cast<uint32_t>(area.y + i);
    uint8_t* out = buffer + static_cast<size_t>(i) * stride;
    // The decoder has already passed this row, so reading it again would mean a restart. After
    // rows 0 to 9, a request starting at row 9 takes that row from memory and goes on decoding at
    // row 10.
    if (static_cast<int64_t>(row) == lastRowIndex_) {
      std::memcpy(out, lastRow_.data() + offset, copyBytes);
      continue;
    }
    result = seek(row);
    if (failed(result)) return result;
    // Rows go straight into the caller's buffer; the last one of a request is
    // kept as well, since the next window of a streamed reader begins with it.
    const bool keep = !fullWidth || i + 1 == area.height;
    result = readRow(keep ? lastRow_.data() : out);
    if (failed(result)) {
      // The failed read may have overwritten part of the remembered row, so both it and the
      // decoder's position are given up.
      positioned_ = false;
      lastRowIndex_ = -1;
      return result;
    }
    ++nextRow_;
    if (keep) {
      lastRowIndex_ = row;
      std::memcpy(out, lastRow_.data() + offset, copyBytes);
    }
  }
  return kOk;
}

HResult Decoder::createFromFilename(const std::string& path, std::unique_ptr<Decoder>& decoder) {
  uint8_t head[8] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return kFileNotFound;
  // A file shorter than 8 bytes is no error here; each signature test below checks how many bytes
  // it needs.
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);

  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ContainerFormat format;
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) format = ContainerFormat::Jpeg;
  else if (got == 8 && std::memcmp(head, kPng, 8) == 0) format = ContainerFormat::Png;
  else if (got >= 2 && head[0] == 'B' && head[1] == 'M') format = ContainerFormat::Bmp;
  else return kUnknownFormat;

  std::shared_ptr<Frame> frame;
  const HResult result = format == ContainerFormat::Jpeg  ? openJpegFrame(path, frame)
                         : format == ContainerFormat::Png ? openPngFrame(path, frame)
                                                          : openBmpFrame(path, frame);
  if (failed(result)) return result;
  // The constructor is private, which rules out make_unique. The caller's pointer is replaced only
  // once the frame has opened.
  decoder.reset(new Decoder(format, std::move(frame)));
  return kOk;
}

HResult Decoder::getFrame(uint32_t index, std::shared_ptr<Frame>& frame) const {
  // A file has a single frame here, so index 0 is the only valid one.
  if (index != 0) return kFrameMissing;
  frame = frame_;
  return kOk;
}

}  // namespace platform::imaging
