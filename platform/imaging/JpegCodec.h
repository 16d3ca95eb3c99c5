#pragma once
// Sequential JPEG decoding and baseline encoding over libjpeg. Every libjpeg
// error returns to the C++ frame of the call that met it (libjpeg's error exit
// jumps back to where the call entered libjpeg, through C frames only); the
// call then answers false and error() holds libjpeg's message. After an error
// the object can only be closed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::imaging {

// How a reader treats what it is given to read.
struct JpegReadOptions {
  // The most memory the decoder may hold: a progressive photo holds all its
  // coefficients, and more than this is refused rather than risked.
  long maxMemory = 1L << 30;
  // A file that ends early or a scan cut short is finished as libjpeg finishes
  // it (the rows past the data come out grey) instead of failing.
  bool finishCutShort = false;
};

class JpegReader {
 public:
  enum class Header { Ok, NotOk, Error };
  // Rgb and Bgr: three bytes a pixel, greyscale and CMYK photos expanded to
  // colour. Stored: the photo's own components as libjpeg hands them out (one
  // byte of grey, three of RGB, four of CMYK), for a copy in the same colours.
  enum class Output { Rgb, Bgr, Stored };
  // Fills `buffer` with up to `capacity` further bytes of the file and answers
  // how many; 0 at the end of the file.
  using Source = std::function<size_t(uint8_t* buffer, size_t capacity)>;

  JpegReader();
  ~JpegReader();
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  // Opens the file for reading; false when it cannot be opened.
  bool open(const std::string& path, const JpegReadOptions& options = {});
  // Reads the bytes that `source` pulls in, as they are needed.
  bool open(Source source, const JpegReadOptions& options = {});
  // Reads the header; with `keepMarkers` the APP1 and APP2 segments are kept
  // for iccProfile() and exifColorSpace().
  Header readHeader(bool keepMarkers = false);
  uint32_t width() const;
  uint32_t height() const;
  // Before start(): decodes at the smallest of libjpeg's scales (1/8 to 16/8)
  // that is at least num / denom of the size.
  bool setScale(uint32_t num, uint32_t denom);
  // Starts decoding into 8-bit pixels.
  bool start(Output output);
  // After start(): the size of the rows handed out and their bytes a pixel.
  uint32_t outputWidth() const;
  uint32_t outputHeight() const;
  uint32_t components() const;
  // Decodes the next row (outputWidth() × components() bytes).
  bool readRow(uint8_t* row);
  // Passes over rows without handing them out.
  bool skipRows(uint32_t count);
  // Rows handed out or passed over since start().
  uint32_t nextRow() const;
  // After the last row: reads the rest of the image up to its end marker;
  // false when that rest is damaged.
  bool finish();

  // The ICC profile of the APP2 segments, joined in their sequence; empty
  // when there is none or its chunks do not form one whole profile.
  std::vector<uint8_t> iccProfile() const;
  // The EXIF ColorSpace tag of the APP1 segment, when there is one.
  std::optional<uint16_t> exifColorSpace() const;

  const std::string& error() const;
  // Whether the error was the data ending early (a file cut short).
  bool truncated() const;
  void close();

  struct State;  // public only for libjpeg's callbacks

 private:
  bool begin(const JpegReadOptions& options);

  std::unique_ptr<State> state_;
};

class JpegWriter {
 public:
  // Receives the compressed bytes; false ends the compression with an error.
  using Sink = std::function<bool(const uint8_t* data, size_t size)>;

  JpegWriter();
  ~JpegWriter();
  JpegWriter(const JpegWriter&) = delete;
  JpegWriter& operator=(const JpegWriter&) = delete;

  // The rows start() takes: R, G, B bytes, or B, G, R and a byte left unread,
  // which libjpeg converts itself (the same file either way).
  enum class Rows { Rgb, Bgra };
  // A baseline YCbCr JPEG of width × height from RGB (or BGRA) rows; the
  // luminance component is sampled hSampling × vSampling, the chrominance
  // 1 × 1; the quality scales libjpeg's standard tables (clamped to 1..100).
  bool start(Sink sink, uint32_t width, uint32_t height, int hSampling, int vSampling,
             int quality, Rows rows = Rows::Rgb);
  // A JPEG with libjpeg's default settings for rows of `components` bytes a
  // pixel (1 grey, 3 RGB, 4 CMYK, any other count colours of no name) and
  // the quality's tables: byte for byte what a plain libjpeg program writes.
  bool startWithDefaults(Sink sink, uint32_t width, uint32_t height, int components, int quality);
  // A row of width × the components of the start (3 for RGB, 4 for BGRA).
  bool writeRow(const uint8_t* row);
  // Several rows in one pass through libjpeg: cheaper per row than writeRow.
  bool writeRows(const uint8_t* const* rows, size_t count);
  bool finish();
  const std::string& error() const;

  struct State;  // public only for libjpeg's callbacks

 private:
  bool create(Sink sink);

  std::unique_ptr<State> state_;
};

// Joins the chunks of an ICC profile carried in APP2 segments (each segment's
// data after its marker). Empty when the chunks are missing, repeated or
// disagree on their count.
std::vector<uint8_t> joinIccChunks(const std::vector<std::span<const uint8_t>>& segments);
std::vector<uint8_t> joinIccChunks(const std::vector<std::vector<uint8_t>>& segments);
// The ColorSpace tag (0xA001) of the EXIF sub-directory of a TIFF structure
// (the EXIF data after its "Exif\0\0" header).
std::optional<uint16_t> readExifColorSpace(const uint8_t* tiff, size_t size);

}  // namespace platform::imaging
