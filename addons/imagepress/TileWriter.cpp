#include "addons/imagepress/TileWriter.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/fs/AtomicOutputFile.h"
#include "platform/imaging/JpegCodec.h"

namespace imagepress {
namespace {

constexpr int64_t kLargest = 65500;  // the JPEG format's largest dimension

const std::string kInvalidArgument = "Invalid argument.";
const std::string kShortBuffer = "Error: the pixel buffer is shorter than tileWidth x tileHeight x 4 bytes.";
const std::string kNotPrepared = "Error: imagepressInit has not been called for this image.";
const std::string kSourceRange = "Error: srcX or srcY is out of range.";
const std::string kDestinationRange = "Error: dstX or dstY is out of range.";
const std::string kBandMemory = "Out of memory(JSAMPROW).";

std::string libraryError(const std::string& message) {
  return "Error: JPEG Library (" + (message.empty() ? std::string("the compressor refused a row") : message) + ")";
}
std::string invalidFile(const std::string& path) { return "Invalid file " + path + "."; }

bool within(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

// Luminance sampling (horizontal, vertical) of a sampling type.
std::pair<int, int> luminanceSampling(int64_t type) {
  switch (type) {
    case 2: return {2, 1};
    case 3: return {2, 2};
    case 4: return {4, 1};
    default: return {1, 1};
  }
}

// Rows or columns of margin a tile contributes; negative for a crop.
struct Parts {
  int64_t top, left, bottom, right;
};

}  // namespace

struct TileWriter::Image {
  explicit Image(const std::string& path) : file(path) {}
  platform::fs::AtomicOutputFile file;
  platform::imaging::JpegWriter jpeg;
  std::vector<uint8_t> band;  // bandHeight rows of W × 3 bytes
  bool bandOpen = false;
  int64_t bandWidth = 0, bandHeight = 0;
  int64_t rowsWritten = 0, rowsConsumed = 0;
};

TileWriter::TileWriter() = default;
TileWriter::~TileWriter() = default;

void TileWriter::init() {
  image_.reset();  // the temporary file of an abandoned image goes with it
  prepared_ = true;
}

void TileWriter::term() {
  image_.reset();
  prepared_ = false;
}

std::optional<std::string> TileWriter::write(const Tile& tile) {
  std::optional<std::string> failure;
  try {
    failure = writeTile(tile);
  } catch (const std::bad_alloc&) {
    failure = kBandMemory;
  }
  if (failure) term();
  return failure;
}

std::optional<std::string> TileWriter::writeTile(const Tile& t) {
  const int64_t W = t.width + t.marginLeft + t.marginRight;
  const int64_t H = t.height + t.marginTop + t.marginBottom;
  const int64_t usedWidth = t.tileWidth - t.overlapX;
  const int64_t usedHeight = t.tileHeight - t.overlapY;
  const int64_t consumed = image_ ? image_->rowsConsumed : 0;
  const int64_t written = image_ ? image_->rowsWritten : 0;

  Parts p{};
  p.top = t.row == 0 ? t.marginTop : (t.marginTop < 0 && consumed + t.marginTop < 0 ? consumed + t.marginTop : 0);
  p.left = t.column == 0 ? t.marginLeft : (t.marginLeft < 0 && t.tileX + t.marginLeft < 0 ? t.tileX + t.marginLeft : 0);
  p.bottom = t.row == t.rows - 1 ? t.marginBottom : 0;
  if (const int64_t reach = t.height - consumed - usedHeight + t.marginBottom; t.marginBottom < 0 && reach < 0)
    p.bottom = reach;
  p.right = t.column == t.columns - 1 ? t.marginRight : 0;
  if (const int64_t reach = t.width - t.tileX - usedWidth + t.marginRight; t.marginRight < 0 && reach < 0)
    p.right = reach;
  const int64_t bandHeight = p.top + p.bottom + usedHeight;
  const int64_t outWidth = p.left + p.right + usedWidth;

  const bool first = t.column == 0 && t.row == 0;
  const bool argumentsHold =
      within(W, 1, kLargest) && within(H, 1, kLargest) && within(t.columns, 1, kLargest) &&
      within(t.rows, 1, kLargest) && within(usedWidth, 1, kLargest) && within(usedHeight, 1, kLargest) &&
      t.column >= 0 && t.column < t.columns && t.row >= 0 && t.row < t.rows && t.tileX >= 0 &&
      t.overlapX >= 0 && t.overlapY >= 0 && t.tileX + usedWidth <= t.width &&
      written + usedHeight <= t.height + std::max<int64_t>(t.marginTop + t.marginBottom, 0) &&
      // The tiles come in row-major order, one image at a time.
      (first ? !image_ : image_ != nullptr) && (t.column == 0 || image_->bandOpen) &&
      (!image_ || !image_->bandOpen || (image_->bandWidth == W && image_->bandHeight == bandHeight));
  if (!prepared_) return kNotPrepared;
  if (!argumentsHold) return kInvalidArgument;
  // Read nothing past the buffer: it must hold the whole tile.
  uint64_t tileBytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(t.tileWidth), static_cast<uint64_t>(t.tileHeight), &tileBytes) ||
      __builtin_mul_overflow(tileBytes, uint64_t{4}, &tileBytes) || t.pixels == nullptr || t.pixelBytes < tileBytes)
    return kShortBuffer;

  if (first) {
    image_ = std::make_unique<Image>(t.path);
    if (!image_->file.open()) return invalidFile(t.path);
    const auto [h, v] = luminanceSampling(t.samplingType);
    auto& file = image_->file;
    if (!image_->jpeg.start([&file](const uint8_t* data, size_t size) { return file.write(data, size); },
                            static_cast<uint32_t>(W), static_cast<uint32_t>(H), h, v, static_cast<int>(t.quality)))
      return libraryError(image_->jpeg.error());
  }
  Image& image = *image_;
  if (t.column == 0) {
    image.bandOpen = true;
    image.bandWidth = W;
    image.bandHeight = bandHeight;
    image.band.assign(bandHeight >= 1 ? static_cast<size_t>(bandHeight * W * 3) : 0, 0xFF);
  }

  // Where band row y and output column x come from. Both are monotone, so
  // the ends of each range bound every position in between.
  auto sourceRow = [&](int64_t y) {
    int64_t s = p.top > 0 ? std::max<int64_t>(y - p.top, 0) : y - p.top;
    if (p.bottom > 0 && y >= bandHeight - p.bottom) s = usedHeight - 1;
    return s;
  };
  auto sourceColumn = [&](int64_t x) {
    int64_t s = p.left > 0 ? std::max<int64_t>(x - p.left, 0) : x - p.left;
    if (p.right > 0 && x >= p.left + usedWidth) s = usedWidth - 1;
    return s;
  };
  const int64_t shift = t.tileX + t.marginLeft - p.left;  // destination column of output column 0
  if (bandHeight >= 1 && outWidth >= 1) {
    for (int64_t s : {sourceRow(0), sourceRow(bandHeight - 1)})
      if (s < 0 || t.overlapY + s >= t.tileHeight) return kSourceRange;
    for (int64_t s : {sourceColumn(0), sourceColumn(outWidth - 1)})
      if (s < 0 || s >= t.tileWidth) return kSourceRange;
    if (shift < 0 || shift + outWidth - 1 >= image.bandWidth) return kDestinationRange;
    for (int64_t y = 0; y < bandHeight; ++y) {
      const uint8_t* source = t.pixels + static_cast<size_t>((t.overlapY + sourceRow(y)) * t.tileWidth * 4);
      uint8_t* out = image.band.data() + static_cast<size_t>((y * image.bandWidth + shift) * 3);
      for (int64_t x = 0; x < outWidth; ++x, out += 3) {
        const uint8_t* bgra = source + sourceColumn(x) * 4;
        out[0] = bgra[2];
        out[1] = bgra[1];
        out[2] = bgra[0];
      }
    }
  }

  if (t.column == t.columns - 1) {
    for (int64_t y = 0; y < image.bandHeight; ++y)
      if (!image.jpeg.writeRow(image.band.data() + y * image.bandWidth * 3)) return libraryError(image.jpeg.error());
    image.rowsWritten += std::max<int64_t>(image.bandHeight, 0);
    image.rowsConsumed += usedHeight;
    image.band = {};
    image.bandOpen = false;
    image.bandWidth = image.bandHeight = 0;
    if (t.row == t.rows - 1) {
      if (!image.jpeg.finish()) return libraryError(image.jpeg.error());
      if (!image.file.commit()) return invalidFile(t.path);
      image_.reset();
      prepared_ = false;
    }
  }
  return std::nullopt;
}

}  // namespace imagepress
