// The streamed scaling routines of PrintImage: a photo is read row by row
// into a window of at most 1000 source rows, each output row is blended from
// two of them, and the output rows go straight to their file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/imaging/JpegCodec.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/images/OutputFile.h"
#include "printkit/images/PrintImage.h"
#include "printkit/images/RowWindow.h"
#include "printkit/images/ScaleGeometry.h"
#include "printkit/images/SystemImage.h"

namespace orvane::sdk::rendering::images {

using platform::imaging::JpegReader;
using platform::imaging::JpegWriter;

namespace {

constexpr const char* kLogSource = "images/PrintImageScaling.cpp";
constexpr uint32_t kBlockRows = 100;
constexpr uint32_t kStripRows = 16;

// Thrown where the routines' tables name an allocation by its buffer.
struct BufferError {
  const char* what;
};

// Rows of output written to a raw file in blocks of 100.
class RawBlock {
 public:
  RawBlock(uint32_t width, OutputFile& file) : rowBytes_(width * 3), file_(file) {
    try {
      data_.assign(static_cast<size_t>(rowBytes_) * kBlockRows, 0);
    } catch (const std::bad_alloc&) {
      throw BufferError{"outputbuffer error"};
    }
  }
  uint8_t* nextRow() { return data_.data() + static_cast<size_t>(filled_) * rowBytes_; }
  // Counts the row just filled; a full block is written.
  int32_t add() {
    return ++filled_ == kBlockRows ? flush() : 0;
  }
  int32_t flush() {
    const size_t bytes = static_cast<size_t>(filled_) * rowBytes_;
    filled_ = 0;
    return file_.write(data_.data(), bytes) ? 0 : file_.writeError();
  }

 private:
  uint32_t rowBytes_;
  OutputFile& file_;
  std::vector<uint8_t> data_;
  uint32_t filled_ = 0;
};

std::unique_ptr<RowWindow> makeWindow(uint32_t width, uint32_t height, const char* what) {
  try {
    return std::make_unique<RowWindow>(width, height);
  } catch (const std::bad_alloc&) {
    throw BufferError{what};
  }
}

// Linearisation (0 … 1024) and sRGB encoding (4096 steps) of the Adobe RGB conversion.
struct AdobeTables {
  int16_t linear[256];
  uint8_t encode[4096];
  AdobeTables() {
    for (int v = 0; v < 256; ++v) linear[v] = static_cast<int16_t>(std::floor(std::pow(v / 255.0, 2.2) * 1024.0));
    for (int i = 0; i < 4096; ++i) {
      const double x = i / 4095.0;
      const double e = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
      encode[i] = static_cast<uint8_t>(std::lround(e * 255.0));
    }
  }
};

const AdobeTables& adobeTables() {
  static const AdobeTables tables;
  return tables;
}

int clampIndex(int v) { return v < 0 ? 0 : (v > 4095 ? 4095 : v); }

// The output rows of one scaling: before each row the window is brought to
// the row's two source rows by `fill(top)`, then `emit(y, slot)` makes the row
// from the window slot that holds the upper one.
template <typename Fill, typename Emit>
int32_t scaleRows(const ScaleGeometry& geometry, const RowWindow& window, Fill&& fill, Emit&& emit) {
  for (uint32_t y = 0; y < geometry.outHeight(); ++y) {
    const ScaleGeometry::RowPosition position = geometry.row(y);
    if (!window.holds(position)) {
      const int32_t code = fill(position.top);
      if (code != 0) return code;
    }
    const int32_t code = emit(y, position.top - window.start());
    if (code != 0) return code;
  }
  return 0;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void PrintImage::SamplingFactors(int32_t code, int& h, int& v) {
  switch (code) {
    case 2: h = 2, v = 1; break;
    case 3: h = 2, v = 2; break;
    case 4: h = 4, v = 1; break;
    default: h = 1, v = 1; break;
  }
}

void PrintImage::ResampleLine(const ScaleGeometry& geometry, const uint8_t* const* rows, uint8_t* out, uint32_t y,
                              uint32_t slot) {
  constexpr uint32_t n = ScaleGeometry::kComponents;
  const ScaleGeometry::RowPosition p = geometry.row(y);
  const uint8_t* upper = rows[slot];
  const uint8_t* lower = rows[slot + (p.below - p.top)];
  const uint32_t* left = geometry.left().data();
  const uint32_t* right = geometry.right().data();
  const double* leftWeight = geometry.leftWeight().data();
  const double* rightWeight = geometry.rightWeight().data();
  for (uint32_t x = 0; x < geometry.outWidth(); ++x, out += n) {
    const double w00 = leftWeight[x] * p.topWeight;
    const double w01 = rightWeight[x] * p.topWeight;
    const double w10 = leftWeight[x] * p.belowWeight;
    const double w11 = rightWeight[x] * p.belowWeight;
    const uint8_t* a = upper + left[x];
    const uint8_t* b = upper + right[x];
    const uint8_t* c = lower + left[x];
    const uint8_t* d = lower + right[x];
    for (uint32_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(w00 * a[k] + w01 * b[k] + w10 * c[k] + w11 * d[k]);
  }
}

void PrintImage::ConvertAdobeRGBToSRGB(const uint8_t* const* source, uint8_t* const* target, uint32_t width,
                                       uint32_t rowCount) {
  const AdobeTables& t = adobeTables();
  for (uint32_t row = 0; row < rowCount; ++row) {
    const uint8_t* in = source[row];
    uint8_t* out = target[row];
    for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
      const int r = t.linear[in[0]], g = t.linear[in[1]], b = t.linear[in[2]];
      out[0] = t.encode[clampIndex((91606 * r - 26096 * g - 7 * b) >> 14)];
      out[1] = t.encode[clampIndex((26 * r + 65536 * g) >> 14)];
      out[2] = t.encode[clampIndex((7 * r - 2811 * g + 68334 * b) >> 14)];
    }
  }
}

int32_t PrintImage::ShrinkImageToRaw(const std::string& source, const std::string& raw, uint32_t outWidth,
                                     uint32_t outHeight, bool adobeRgb) {
  if (raw.empty()) {
    KREL_LOG(kError, "ShrinkImageToRaw : in_shrinkImagePath empty");
    return util::OPEN_FILE_ERROR;
  }
  if (IsSystemImage(source) == kSystemCodecs) return ShrinkImageSystemToRaw(source, raw, outWidth, outHeight);
  return ShrinkImageLibjpegToRaw(source, raw, outWidth, outHeight, adobeRgb);
}

int32_t PrintImage::ShrinkImageLibjpegToRaw(const std::string& source, const std::string& raw, uint32_t outWidth,
                                            uint32_t outHeight, bool adobeRgb) {
  JpegReader reader;
  if (!reader.open(source)) {
    KREL_LOG(kError, "ShrinkImageLibjpegToRaw : fopen error(%s)", source.c_str());
    return util::OPEN_FILE_ERROR;
  }
  OutputFile out(raw);
  if (!out.open()) {
    KREL_LOG(kError, "ShrinkImageLibjpegToRaw : in_shrinkImagePath error(%s)", raw.c_str());
    return util::ARGUMENT_ERROR;
  }
  try {
    const JpegReader::Header header = reader.readHeader();
    if (header == JpegReader::Header::NotOk) {
      KREL_LOG(kError, "ShrinkImageLibjpegToRaw : jpeg_read_header error(%s)", source.c_str());
      return util::OPEN_FILE_ERROR;
    }
    if (header == JpegReader::Header::Error || !reader.start(JpegReader::Output::Rgb)) OnLibjpegError(reader.error());
  } catch (const util::CKrelException& e) {
    KREL_LOG(kError, "ShrinkImageLibjpegToRaw : in_imagePath(%s) error(%s)", source.c_str(), e.getMessage().c_str());
    return reader.truncated() ? util::OPEN_FILE_ERROR : util::SYSTEM_ERROR;
  }
  const uint32_t width = reader.width();
  const uint32_t height = reader.height();
  std::unique_ptr<RowWindow> window;
  std::unique_ptr<RowWindow> converted;
  try {
    window = makeWindow(width, height, "inputBuffer error");
    if (adobeRgb) converted = makeWindow(width, height, "inputBufferSRGB error");
  } catch (const BufferError& e) {
    KREL_LOG(kError, "ShrinkImageLibjpegToRaw : in_imagePath(%s) error(%s)", source.c_str(), e.what);
    return util::MEMORY_ERROR;
  }
  std::string failure;
  try {
    const ScaleGeometry geometry(width, height, outWidth, outHeight);
    RawBlock block(outWidth, out);
    auto read = [&](uint8_t* row) {
      if (!reader.readRow(row)) OnLibjpegError(reader.error());
      return 0;
    };
    auto skip = [&](uint32_t count) {
      if (!reader.skipRows(count)) OnLibjpegError(reader.error());
      return 0;
    };
    auto fill = [&](uint32_t top) {
      const int32_t code = window->fillSequential(top, read, skip);
      if (code == 0 && adobeRgb)
        ConvertAdobeRGBToSRGB(window->rows(), converted->rows(), width, window->end() - window->start());
      return code;
    };
    const uint8_t* const* rows = adobeRgb ? converted->rows() : window->rows();
    auto emit = [&](uint32_t y, uint32_t slot) {
      ResampleLine(geometry, rows, block.nextRow(), y, slot);
      return block.add();
    };
    int32_t code = scaleRows(geometry, *window, fill, emit);
    if (code == 0) code = block.flush();
    if (code == 0) code = out.commit();
    if (code != 0) KREL_LOG(kError, "ShrinkImageLibjpegToRaw : in_shrinkImagePath(%s) error(write error)", raw.c_str());
    return code;
  } catch (const BufferError& e) {
    failure = e.what;
  } catch (const util::CKrelException& e) {
    failure = e.getMessage();
  }
  KREL_LOG(kError, "ShrinkImageLibjpegToRaw : in_shrinkImagePath(%s) error(%s)", raw.c_str(), failure.c_str());
  // A photo cut short is a file that cannot be read, not a want of memory.
  return reader.truncated() ? util::OPEN_FILE_ERROR : util::MEMORY_ERROR;
}

namespace {

// The common part of the two routines that read through the system codecs:
// windows are filled by rectangles of rows, and every output row goes to `put`.
template <typename Put>
int32_t shrinkThroughCodecs(const char* routine, const std::string& source, const std::string& target,
                            uint32_t outWidth, uint32_t outHeight, Put&& put) {
  SystemImage image(source);
  if (!image.isOpen()) {
    KREL_LOG(kError, "%s : GetImageSize error(%s)", routine, source.c_str());
    return util::OPEN_FILE_ERROR;
  }
  OutputFile out(target);
  if (!out.open()) {
    KREL_LOG(kError, "%s : in_shrinkImagePath error(%s)", routine, target.c_str());
    return util::ARGUMENT_ERROR;
  }
  const uint32_t width = image.width();
  const uint32_t height = image.height();
  std::unique_ptr<RowWindow> window;
  try {
    window = makeWindow(width, height, "inputBuffer error");
  } catch (const BufferError& e) {
    KREL_LOG(kError, "%s : in_imagePath(%s) error(%s)", routine, source.c_str(), e.what);
    return util::MEMORY_ERROR;
  }
  try {
    const ScaleGeometry geometry(width, height, outWidth, outHeight);
    auto fill = [&](uint32_t top) {
      return window->fillRectangle(top, [&](uint8_t* const* rows, uint32_t y, uint32_t count) {
        return image.GetImageLine(rows, 0, y, width, count);
      });
    };
    int32_t code = put(geometry, *window, fill, out);
    if (code == 0) code = out.commit();
    return code;
  } catch (const BufferError& e) {
    KREL_LOG(kError, "%s : in_shrinkImagePath(%s) error(%s)", routine, target.c_str(), e.what);
    return util::MEMORY_ERROR;
  } catch (const std::bad_alloc&) {
    KREL_LOG(kError, "%s : in_shrinkImagePath(%s) error(outputbuffer error)", routine, target.c_str());
    return util::MEMORY_ERROR;
  } catch (const std::exception& e) {
    KREL_LOG(kError, "%s : in_shrinkImagePath(%s) error(%s)", routine, target.c_str(), e.what());
    return util::SYSTEM_ERROR;
  }
}

}  // namespace

int32_t PrintImage::ShrinkImageSystemToRaw(const std::string& source, const std::string& raw, uint32_t outWidth,
                                           uint32_t outHeight) {
  return shrinkThroughCodecs(
      "ShrinkImageSystemToRaw", source, raw, outWidth, outHeight,
      [&](const ScaleGeometry& geometry, const RowWindow& window, auto& fill, OutputFile& out) {
        RawBlock block(outWidth, out);
        auto emit = [&](uint32_t y, uint32_t slot) {
          ResampleLine(geometry, window.rows(), block.nextRow(), y, slot);
          return block.add();
        };
        int32_t code = scaleRows(geometry, window, fill, emit);
        if (code == 0) code = block.flush();
        return code;
      });
}

int32_t PrintImage::ShrinkImageSystemToBitmap(const std::string& source, const std::string& bmp, uint32_t outWidth,
                                              uint32_t outHeight) {
  return shrinkThroughCodecs(
      "ShrinkImageSystemToBitmap", source, bmp, outWidth, outHeight,
      [&](const ScaleGeometry& geometry, const RowWindow& window, auto& fill, OutputFile& out) {
        std::vector<uint8_t> line(static_cast<size_t>(outWidth) * 3);
        uint8_t* const row = line.data();
        auto emit = [&](uint32_t y, uint32_t slot) {
          ResampleLine(geometry, window.rows(), row, y, slot);
          const int32_t code = CreateBitmap(&row, out, outWidth, outHeight, y, 1);
          if (code != 0) KREL_LOG(kError, "ShrinkImageSystemToBitmap : CreateBitmap error");
          return code;
        };
        // A picture of no rows still gets its header (or the writer's size error).
        if (outHeight == 0) return CreateBitmap(&row, out, outWidth, outHeight, 0, 0);
        return scaleRows(geometry, window, fill, emit);
      });
}

int32_t PrintImage::CreateThumbnailFileFromRaw(const std::string& raw, uint32_t sourceWidth, uint32_t sourceHeight,
                                               const std::string& jpeg, uint32_t outWidth, uint32_t outHeight,
                                               int32_t sampling, int32_t quality) {
  if (!util::FileUtil::IsFileExist(raw)) {
    KREL_LOG(kError, "CreateThumbnailFileFromRaw : Not Exists(%s)", raw.c_str());
    return util::OPEN_FILE_ERROR;
  }
  std::unique_ptr<std::FILE, FileCloser> in(util::FileUtil::OpenFile(raw, "rb"));
  if (in == nullptr) {
    KREL_LOG(kError, "CreateThumbnailFileFromRaw : in_RawPath error(%s)", raw.c_str());
    return util::ARGUMENT_ERROR;
  }
  OutputFile out(jpeg);
  if (!out.open()) {
    KREL_LOG(kError, "CreateThumbnailFileFromRaw : fopen error(%s)", jpeg.c_str());
    return util::OPEN_FILE_ERROR;
  }
  // At the same size the blend copies each pixel (the last column and row
  // repeat the ones before, as the blend has them): the rows go from the
  // file to the compressor in short strips, still in the cache, and no
  // window is needed.
  const bool sameSize = outWidth == sourceWidth && outHeight == sourceHeight;
  std::unique_ptr<RowWindow> window;
  JpegWriter writer;
  try {
    if (!sameSize) window = makeWindow(sourceWidth, sourceHeight, "inputBuffer error");
    int h = 1, v = 1;
    SamplingFactors(sampling, h, v);
    if (!writer.start([&out](const uint8_t* data, size_t size) { return out.write(data, size); }, outWidth,
                      outHeight, h, v, quality))
      OnLibjpegError(writer.error());
  } catch (const BufferError& e) {
    KREL_LOG(kError, "CreateThumbnailFileFromRaw : in_RawPath(%s) error(%s)", raw.c_str(), e.what);
    return util::MEMORY_ERROR;
  } catch (const util::CKrelException& e) {
    KREL_LOG(kError, "CreateThumbnailFileFromRaw : in_RawPath(%s) error(%s)", raw.c_str(), e.getMessage().c_str());
    return out.writeError() != 0 ? out.writeError() : util::MEMORY_ERROR;
  }
  try {
    const ScaleGeometry geometry(sourceWidth, sourceHeight, outWidth, outHeight);
    std::vector<uint8_t> line;
    try {
      line.assign(static_cast<size_t>(outWidth) * 3, 0);
    } catch (const std::bad_alloc&) {
      throw BufferError{"outputbuffer error"};
    }
    const size_t rowBytes = static_cast<size_t>(sourceWidth) * ScaleGeometry::kComponents;
    // A raw file shorter than its size says is refused, not read as black.
    auto read = [&](uint8_t* row, size_t rows = 1) {
      if (std::fread(row, 1, rowBytes * rows, in.get()) == rowBytes * rows) return 0;
      KREL_LOG(kError, "CreateThumbnailFileFromRaw : in_RawPath(%s) error(short read)", raw.c_str());
      return static_cast<int32_t>(util::OPEN_FILE_ERROR);
    };
    auto skip = [&](uint32_t count) {
      return ::fseeko(in.get(), static_cast<off_t>(rowBytes) * count, SEEK_CUR) == 0 ? 0
                                                                                     : static_cast<int32_t>(util::OPEN_FILE_ERROR);
    };
    int32_t code = 0;
    if (sameSize) {
      // Strips of rows, each read in one call and compressed while it is in the cache.
      std::vector<uint8_t> strip;
      try {
        strip.assign(rowBytes * kStripRows, 0);
      } catch (const std::bad_alloc&) {
        throw BufferError{"inputBuffer error"};
      }
      const uint8_t* rows[kStripRows];
      for (uint32_t from = 0; from < sourceHeight; from += kStripRows) {
        const uint32_t count = std::min(kStripRows, sourceHeight - from);
        code = read(strip.data(), count);
        if (code != 0) return code;
        for (uint32_t i = 0; i < count; ++i) {
          uint8_t* row = &strip[rowBytes * i];
          if (outWidth >= 2) std::memcpy(&row[(outWidth - 1) * 3], &row[(outWidth - 2) * 3], 3);
          rows[i] = row;
        }
        // The last row repeats the one before: in this strip, or the last slot
        // of the one before, which a strip of one row leaves as it was.
        if (from + count == sourceHeight && sourceHeight >= 2)
          rows[count - 1] = count >= 2 ? rows[count - 2] : &strip[rowBytes * (kStripRows - 1)];
        if (!writer.writeRows(rows, count)) OnLibjpegError(writer.error());
      }
    } else {
      auto fill = [&](uint32_t top) { return window->fillSequential(top, read, skip); };
      auto emit = [&](uint32_t y, uint32_t slot) {
        ResampleLine(geometry, window->rows(), line.data(), y, slot);
        if (!writer.writeRow(line.data())) OnLibjpegError(writer.error());
        return 0;
      };
      code = scaleRows(geometry, *window, fill, emit);
    }
    if (code != 0) return code;
    if (!writer.finish()) OnLibjpegError(writer.error());
    return out.commit();
  } catch (const BufferError& e) {
    KREL_LOG(kError, "CreateThumbnailFileFromRaw : in_shrinkImagePath(%s) error(%s)", jpeg.c_str(), e.what);
  } catch (const util::CKrelException& e) {
    KREL_LOG(kError, "CreateThumbnailFileFromRaw : in_shrinkImagePath(%s) error(%s)", jpeg.c_str(),
             e.getMessage().c_str());
  }
  return out.writeError() != 0 ? out.writeError() : util::MEMORY_ERROR;
}

}  // namespace orvane::sdk::rendering::images
