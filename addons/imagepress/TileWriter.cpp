#include "addons/imagepress/TileWriter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

constexpr int64_t kQualityLowest = 1;
constexpr int64_t kQualityHighest = 100;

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

// Band rows go to the compressor in strips this high, each straight after it
// is filled, while it is still in the cache.
constexpr int64_t kStripRows = 16;

void toRgbPlain(const uint8_t* bgra, uint8_t* rgb, int64_t pixels) {
  for (int64_t i = 0; i < pixels; ++i, bgra += 4, rgb += 3) {
    rgb[0] = bgra[2];
    rgb[1] = bgra[1];
    rgb[2] = bgra[0];
  }
}

#if defined(__x86_64__)
// Four pixels at a time; each store writes exactly the 12 bytes of its four
// pixels, so nothing past the run is touched.
__attribute__((target("ssse3"))) void toRgbSsse3(const uint8_t* bgra, uint8_t* rgb, int64_t pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int64_t i = 0;
  for (; i + 4 <= pixels; i += 4, bgra += 16, rgb += 12) {
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra)), order);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rgb), v);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(rgb + 8, &last, 4);
  }
  toRgbPlain(bgra, rgb, pixels - i);
}
#endif

// `pixels` B, G, R, A pixels as R, G, B.
void toRgb(const uint8_t* bgra, uint8_t* rgb, int64_t pixels) {
#if defined(__x86_64__)
  static const bool ssse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  if (ssse3) return toRgbSsse3(bgra, rgb, pixels);
#endif
  toRgbPlain(bgra, rgb, pixels);
}

// The BGRA pixel `count` times, as it is.
void repeatBgra(const uint8_t* bgra, uint8_t* out, int64_t count) {
  for (int64_t i = 0; i < count; ++i, out += 4) std::memcpy(out, bgra, 4);
}

// One B, G, R, A pixel `count` times as R, G, B.
void repeatRgb(const uint8_t* bgra, uint8_t* rgb, int64_t count) {
  for (int64_t i = 0; i < count; ++i, rgb += 3) toRgbPlain(bgra, rgb, 1);
}

}  // namespace

struct TileWriter::Image {
  explicit Image(const std::string& path) : file(path) {}
  platform::fs::AtomicOutputFile file;
  platform::imaging::JpegWriter jpeg;
  // The open band's rows, W × pixelBytes each: the whole band while tiles
  // are still to come beside the last one, else one strip. Kept from band to
  // band: its size is the image's, so it is made once.
  std::vector<uint8_t> band;
  // RGB (3) for bands of several tiles; BGRA (4) for an image one tile wide,
  // whose rows libjpeg reads from the tile itself where nothing is added.
  int64_t pixelBytes = 3;
  std::vector<std::pair<int64_t, int64_t>> covered;  // band columns the open band's tiles filled
  std::vector<const uint8_t*> strip;                 // the rows of one strip, for the compressor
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
      // libjpeg's quality scale; it would quietly clamp anything else.
      within(t.quality, kQualityLowest, kQualityHighest) &&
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
    image_->pixelBytes = t.columns == 1 ? 4 : 3;
    using Rows = platform::imaging::JpegWriter::Rows;
    if (!image_->jpeg.start([&file](const uint8_t* data, size_t size) { return file.write(data, size); },
                            static_cast<uint32_t>(W), static_cast<uint32_t>(H), h, v, static_cast<int>(t.quality),
                            image_->pixelBytes == 4 ? Rows::Bgra : Rows::Rgb))
      return libraryError(image_->jpeg.error());
  }
  Image& image = *image_;
  const bool lastOfBand = t.column == t.columns - 1;
  if (t.column == 0) {
    image.bandOpen = true;
    image.bandWidth = W;
    image.bandHeight = bandHeight;
    image.covered.clear();
  }
  const int64_t px = image.pixelBytes;
  const int64_t rowBytes = image.bandWidth * px;
  const int64_t stripRows = std::min(kStripRows, bandHeight);
  // Only a band of several tiles is held whole; a band of one tile goes out strip by strip.
  const int64_t heldRows = t.columns == 1 ? stripRows : bandHeight;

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
  const bool copies = bandHeight >= 1 && outWidth >= 1;
  if (copies) {
    for (int64_t s : {sourceRow(0), sourceRow(bandHeight - 1)})
      if (s < 0 || t.overlapY + s >= t.tileHeight) return kSourceRange;
    for (int64_t s : {sourceColumn(0), sourceColumn(outWidth - 1)})
      if (s < 0 || s >= t.tileWidth) return kSourceRange;
    if (shift < 0 || shift + outWidth - 1 >= image.bandWidth) return kDestinationRange;
    image.covered.emplace_back(shift, shift + outWidth);
  }
  // A BGRA row with nothing added or left white is the tile's own row.
  const bool direct = px == 4 && copies && p.left <= 0 && p.right <= 0 && shift == 0 && outWidth == image.bandWidth;
  if (!direct && heldRows >= 1 && image.band.size() < static_cast<size_t>(heldRows * rowBytes))
    image.band.resize(static_cast<size_t>(heldRows * rowBytes));
  // Each output row: the first column repeated over an added left margin, a
  // run of the tile's columns, the last used column repeated over an added
  // right margin.
  const int64_t leftRun = std::clamp<int64_t>(p.left, 0, outWidth);
  const int64_t runEnd = std::clamp<int64_t>(p.left + usedWidth, leftRun, outWidth);
  // Copies band rows [from, to) of this tile into the held rows, whose first is band row `firstHeld`.
  auto tileRow = [&](int64_t y) {
    return t.pixels + static_cast<size_t>((t.overlapY + sourceRow(y)) * t.tileWidth * 4);
  };
  auto copyRows = [&](int64_t from, int64_t to, int64_t firstHeld) {
    if (!copies || direct) return;
    for (int64_t y = from; y < to; ++y) {
      const uint8_t* source = tileRow(y);
      uint8_t* out = image.band.data() + static_cast<size_t>((y - firstHeld) * rowBytes + shift * px);
      if (px == 3) {
        repeatRgb(source, out, leftRun);
        toRgb(source + (leftRun - p.left) * 4, out + leftRun * 3, runEnd - leftRun);
        repeatRgb(source + (usedWidth - 1) * 4, out + runEnd * 3, outWidth - runEnd);
      } else {
        repeatBgra(source, out, leftRun);
        std::memcpy(out + leftRun * 4, source + (leftRun - p.left) * 4, static_cast<size_t>((runEnd - leftRun) * 4));
        repeatBgra(source + (usedWidth - 1) * 4, out + runEnd * 4, outWidth - runEnd);
      }
    }
  };
  if (!lastOfBand) {
    copyRows(0, bandHeight, 0);
    return std::nullopt;
  }

  // What no tile covered stays white.
  std::vector<std::pair<int64_t, int64_t>> gaps;
  std::sort(image.covered.begin(), image.covered.end());
  int64_t reached = 0;
  for (const auto& [from, to] : image.covered) {
    if (from > reached) gaps.emplace_back(reached, from);
    reached = std::max(reached, to);
  }
  if (reached < image.bandWidth) gaps.emplace_back(reached, image.bandWidth);
  // The last tile of the band is copied strip by strip, each strip handed to
  // the compressor at once.
  for (int64_t from = 0; from < bandHeight; from += stripRows) {
    const int64_t to = std::min(from + stripRows, bandHeight);
    const int64_t firstHeld = t.columns == 1 ? from : 0;
    copyRows(from, to, firstHeld);
    image.strip.clear();
    for (int64_t y = from; y < to; ++y) {
      if (direct) {
        image.strip.push_back(tileRow(y) - p.left * 4);
        continue;
      }
      uint8_t* row = image.band.data() + static_cast<size_t>((y - firstHeld) * rowBytes);
      for (const auto& [gapFrom, gapTo] : gaps)
        std::memset(row + gapFrom * px, 0xFF, static_cast<size_t>((gapTo - gapFrom) * px));
      image.strip.push_back(row);
    }
    if (!image.jpeg.writeRows(image.strip.data(), image.strip.size())) return libraryError(image.jpeg.error());
  }
  image.rowsWritten += std::max<int64_t>(image.bandHeight, 0);
  image.rowsConsumed += usedHeight;
  image.bandOpen = false;
  image.bandWidth = image.bandHeight = 0;
  if (t.row == t.rows - 1) {
    if (!image.jpeg.finish()) return libraryError(image.jpeg.error());
    if (!image.file.commit()) return invalidFile(t.path);
    image_.reset();
    prepared_ = false;
  }
  return std::nullopt;
}

}  // namespace imagepress
