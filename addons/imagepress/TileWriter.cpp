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

struct TileWriter::Placement {
  Placement(const Tile& t, int64_t consumed)
      : W(t.width + t.marginLeft + t.marginRight),
        H(t.height + t.marginTop + t.marginBottom),
        usedWidth(t.tileWidth - t.overlapX),
        usedHeight(t.tileHeight - t.overlapY) {
    p.top = t.row == 0 ? t.marginTop : (t.marginTop < 0 && consumed + t.marginTop < 0 ? consumed + t.marginTop : 0);
    p.left =
        t.column == 0 ? t.marginLeft : (t.marginLeft < 0 && t.tileX + t.marginLeft < 0 ? t.tileX + t.marginLeft : 0);
    p.bottom = t.row == t.rows - 1 ? t.marginBottom : 0;
    if (const int64_t reach = t.height - consumed - usedHeight + t.marginBottom; t.marginBottom < 0 && reach < 0)
      p.bottom = reach;
    p.right = t.column == t.columns - 1 ? t.marginRight : 0;
    if (const int64_t reach = t.width - t.tileX - usedWidth + t.marginRight; t.marginRight < 0 && reach < 0)
      p.right = reach;
    bandHeight = p.top + p.bottom + usedHeight;
    outWidth = p.left + p.right + usedWidth;
  }
  const int64_t W, H;  // the image with its margins
  const int64_t usedWidth, usedHeight;
  Parts p{};
  int64_t bandHeight = 0;
  int64_t outWidth = 0;
};

class TileWriter::BandCopy {
 public:
  BandCopy(const Tile& t, const Placement& at, int64_t bandWidth, int64_t px)
      : t_(t),
        at_(at),
        p_(at.p),
        px_(px),
        bandWidth_(bandWidth),
        shift_(t.tileX + t.marginLeft - at.p.left),
        copies_(at.bandHeight >= 1 && at.outWidth >= 1),
        // A BGRA row with nothing added or left white is the tile's own row.
        direct_(px == 4 && copies_ && p_.left <= 0 && p_.right <= 0 && shift_ == 0 && at.outWidth == bandWidth),
        leftRun_(std::clamp<int64_t>(p_.left, 0, at.outWidth)),
        runEnd_(std::clamp<int64_t>(p_.left + at.usedWidth, leftRun_, at.outWidth)) {}

  bool copies() const { return copies_; }
  bool direct() const { return direct_; }
  int64_t shift() const { return shift_; }

  // Both row and column maps are monotone, so the ends of each range bound
  // every position in between.
  std::optional<std::string> outOfRange() const {
    for (int64_t s : {sourceRow(0), sourceRow(at_.bandHeight - 1)})
      if (s < 0 || t_.overlapY + s >= t_.tileHeight) return kSourceRange;
    for (int64_t s : {sourceColumn(0), sourceColumn(at_.outWidth - 1)})
      if (s < 0 || s >= t_.tileWidth) return kSourceRange;
    if (shift_ < 0 || shift_ + at_.outWidth - 1 >= bandWidth_) return kDestinationRange;
    return std::nullopt;
  }

  // The tile's row that band row y comes from.
  const uint8_t* tileRow(int64_t y) const {
    return t_.pixels + static_cast<size_t>((t_.overlapY + sourceRow(y)) * t_.tileWidth * 4);
  }

  // Copies band rows [from, to) of this tile into the held rows of `band`,
  // whose first is band row `firstHeld`. Each output row: the first column
  // repeated over an added left margin, a run of the tile's columns, the
  // last used column repeated over an added right margin.
  void copyRows(uint8_t* band, int64_t from, int64_t to, int64_t firstHeld) const {
    if (!copies_ || direct_) return;
    const int64_t rowBytes = bandWidth_ * px_;
    const int64_t usedWidth = at_.usedWidth, outWidth = at_.outWidth;
    for (int64_t y = from; y < to; ++y) {
      const uint8_t* source = tileRow(y);
      uint8_t* out = band + static_cast<size_t>((y - firstHeld) * rowBytes + shift_ * px_);
      if (px_ == 3) {
        repeatRgb(source, out, leftRun_);
        toRgb(source + (leftRun_ - p_.left) * 4, out + leftRun_ * 3, runEnd_ - leftRun_);
        repeatRgb(source + (usedWidth - 1) * 4, out + runEnd_ * 3, outWidth - runEnd_);
      } else {
        repeatBgra(source, out, leftRun_);
        std::memcpy(out + leftRun_ * 4, source + (leftRun_ - p_.left) * 4,
                    static_cast<size_t>((runEnd_ - leftRun_) * 4));
        repeatBgra(source + (usedWidth - 1) * 4, out + runEnd_ * 4, outWidth - runEnd_);
      }
    }
  }

 private:
  // Where band row y and output column x come from.
  int64_t sourceRow(int64_t y) const {
    int64_t s = p_.top > 0 ? std::max<int64_t>(y - p_.top, 0) : y - p_.top;
    if (p_.bottom > 0 && y >= at_.bandHeight - p_.bottom) s = at_.usedHeight - 1;
    return s;
  }
  int64_t sourceColumn(int64_t x) const {
    int64_t s = p_.left > 0 ? std::max<int64_t>(x - p_.left, 0) : x - p_.left;
    if (p_.right > 0 && x >= p_.left + at_.usedWidth) s = at_.usedWidth - 1;
    return s;
  }

  const Tile& t_;
  const Placement& at_;
  const Parts p_;
  const int64_t px_;
  const int64_t bandWidth_;
  const int64_t shift_;  // destination column of output column 0
  const bool copies_;
  const bool direct_;
  const int64_t leftRun_;
  const int64_t runEnd_;
};

std::optional<std::string> TileWriter::writeTile(const Tile& t) {
  const Placement at(t, image_ ? image_->rowsConsumed : 0);
  const bool holds = argumentsHold(t, at);
  if (!prepared_) return kNotPrepared;
  if (!holds) return kInvalidArgument;
  // Read nothing past the buffer: it must hold the whole tile.
  uint64_t tileBytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(t.tileWidth), static_cast<uint64_t>(t.tileHeight), &tileBytes) ||
      __builtin_mul_overflow(tileBytes, uint64_t{4}, &tileBytes) || t.pixels == nullptr || t.pixelBytes < tileBytes)
    return kShortBuffer;
  if (t.column == 0 && t.row == 0)
    if (auto failed = startImage(t, at)) return failed;
  if (t.column == 0) openBand(at);
  const BandCopy copy(t, at, image_->bandWidth, image_->pixelBytes);
  if (auto failed = placeTile(t, copy, at)) return failed;
  // Only the last tile of a band sends it on; the others wait in the band.
  if (t.column != t.columns - 1) {
    copy.copyRows(image_->band.data(), 0, at.bandHeight, 0);
    return std::nullopt;
  }
  if (auto failed = writeBand(t, at, copy)) return failed;
  return endBand(t, at);
}

bool TileWriter::argumentsHold(const Tile& t, const Placement& at) const {
  const int64_t written = image_ ? image_->rowsWritten : 0;
  const bool first = t.column == 0 && t.row == 0;
  return within(at.W, 1, kLargest) && within(at.H, 1, kLargest) && within(t.columns, 1, kLargest) &&
         within(t.rows, 1, kLargest) && within(at.usedWidth, 1, kLargest) && within(at.usedHeight, 1, kLargest) &&
         t.column >= 0 && t.column < t.columns && t.row >= 0 && t.row < t.rows && t.tileX >= 0 &&
         t.overlapX >= 0 && t.overlapY >= 0 && t.tileX + at.usedWidth <= t.width &&
         // libjpeg's quality scale; it would quietly clamp anything else.
         within(t.quality, kQualityLowest, kQualityHighest) &&
         written + at.usedHeight <= t.height + std::max<int64_t>(t.marginTop + t.marginBottom, 0) &&
         // The tiles come in row-major order, one image at a time.
         (first ? !image_ : image_ != nullptr) && (t.column == 0 || image_->bandOpen) &&
         (!image_ || !image_->bandOpen || (image_->bandWidth == at.W && image_->bandHeight == at.bandHeight));
}

std::optional<std::string> TileWriter::startImage(const Tile& t, const Placement& at) {
  image_ = std::make_unique<Image>(t.path);
  if (!image_->file.open()) return invalidFile(t.path);
  const auto [h, v] = luminanceSampling(t.samplingType);
  auto& file = image_->file;
  image_->pixelBytes = t.columns == 1 ? 4 : 3;
  using Rows = platform::imaging::JpegWriter::Rows;
  if (!image_->jpeg.start([&file](const uint8_t* data, size_t size) { return file.write(data, size); },
                          static_cast<uint32_t>(at.W), static_cast<uint32_t>(at.H), h, v, static_cast<int>(t.quality),
                          image_->pixelBytes == 4 ? Rows::Bgra : Rows::Rgb))
    return libraryError(image_->jpeg.error());
  return std::nullopt;
}

void TileWriter::openBand(const Placement& at) {
  image_->bandOpen = true;
  image_->bandWidth = at.W;
  image_->bandHeight = at.bandHeight;
  image_->covered.clear();
}

// The tile's columns are marked covered, and the band is made large enough
// for the rows it holds: a band of several tiles whole, a band of one tile
// strip by strip.
std::optional<std::string> TileWriter::placeTile(const Tile& t, const BandCopy& copy, const Placement& at) {
  Image& image = *image_;
  if (copy.copies()) {
    if (auto failed = copy.outOfRange()) return failed;
    image.covered.emplace_back(copy.shift(), copy.shift() + at.outWidth);
  }
  const int64_t rowBytes = image.bandWidth * image.pixelBytes;
  const int64_t heldRows = t.columns == 1 ? std::min(kStripRows, at.bandHeight) : at.bandHeight;
  if (!copy.direct() && heldRows >= 1 && image.band.size() < static_cast<size_t>(heldRows * rowBytes))
    image.band.resize(static_cast<size_t>(heldRows * rowBytes));
  return std::nullopt;
}

// The last tile of the band is copied strip by strip, each strip handed to
// the compressor at once; what no tile covered stays white.
std::optional<std::string> TileWriter::writeBand(const Tile& t, const Placement& at, const BandCopy& copy) {
  Image& image = *image_;
  std::vector<std::pair<int64_t, int64_t>> gaps;
  std::sort(image.covered.begin(), image.covered.end());
  int64_t reached = 0;
  for (const auto& [from, to] : image.covered) {
    if (from > reached) gaps.emplace_back(reached, from);
    reached = std::max(reached, to);
  }
  if (reached < image.bandWidth) gaps.emplace_back(reached, image.bandWidth);
  const int64_t px = image.pixelBytes;
  const int64_t rowBytes = image.bandWidth * px;
  const int64_t stripRows = std::min(kStripRows, at.bandHeight);
  for (int64_t from = 0; from < at.bandHeight; from += stripRows) {
    const int64_t to = std::min(from + stripRows, at.bandHeight);
    const int64_t firstHeld = t.columns == 1 ? from : 0;
    copy.copyRows(image.band.data(), from, to, firstHeld);
    image.strip.clear();
    for (int64_t y = from; y < to; ++y) {
      if (copy.direct()) {
        image.strip.push_back(copy.tileRow(y) - at.p.left * 4);
        continue;
      }
      uint8_t* row = image.band.data() + static_cast<size_t>((y - firstHeld) * rowBytes);
      for (const auto& [gapFrom, gapTo] : gaps)
        std::memset(row + gapFrom * px, 0xFF, static_cast<size_t>((gapTo - gapFrom) * px));
      image.strip.push_back(row);
    }
    if (!image.jpeg.writeRows(image.strip.data(), image.strip.size())) return libraryError(image.jpeg.error());
  }
  return std::nullopt;
}

// The band is done; after the last band the file appears whole.
std::optional<std::string> TileWriter::endBand(const Tile& t, const Placement& at) {
  Image& image = *image_;
  image.rowsWritten += std::max<int64_t>(image.bandHeight, 0);
  image.rowsConsumed += at.usedHeight;
  image.bandOpen = false;
  image.bandWidth = image.bandHeight = 0;
  if (t.row != t.rows - 1) return std::nullopt;
  if (!image.jpeg.finish()) return libraryError(image.jpeg.error());
  if (!image.file.commit()) return invalidFile(t.path);
  image_.reset();
  prepared_ = false;
  return std::nullopt;
}

}  // namespace imagepress
