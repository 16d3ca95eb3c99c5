/*
 * Reads uncompressed BMP files of 24 or 32 bits per pixel. openBmpFrame opens the file and parse
 * checks the headers against the file's size, collecting the layout and an embedded colour
 * profile; only then is a BmpFrame made, which takes over the open file. From there next_, the
 * next row counted from the top of the picture, is the one position that restart, skipRows and
 * readRow share.
 */
#include <cstdio>
#include <cstring>

#include "platform/imaging/Decoder.h"

namespace platform::imaging {

namespace {

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kRgb = 0;        // BI_RGB
constexpr uint32_t kBitfields = 3;  // BI_BITFIELDS
constexpr uint32_t kEmbeddedProfile = 0x4D424544;  // 'MBED'
constexpr uint64_t kMaxProfile = 64u << 20;

// Puts the value together byte by byte, so the result does not depend on the byte order or
// alignment rules of the machine.
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct BmpLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  bool bottomUp = true;
  uint32_t bits = 0;
  bool alpha = false;
  uint64_t pixelOffset = 0;
  uint64_t stride = 0;
};

// Rows are read where they lie in the file, so any row costs the same.
class BmpFrame : public Frame {
 public:
  BmpFrame(std::FILE* file, const BmpLayout& layout, Description description)
      : Frame(layout.width, layout.height, layout.alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24,
              std::move(description)),
        file_(file),
        layout_(layout),
        raw_(layout.stride) {}
  // The frame owns the file from its construction on, so nobody else may close it.
  ~BmpFrame() override { std::fclose(file_); }

 protected:
  HResult restart() override {
    next_ = 0;
    return kOk;
  }

  HResult skipRows(uint32_t count) override {
    // next_ never exceeds height_, so the subtraction cannot wrap, whereas next_ + count could.
    if (count > height_ - next_) return kOutOfRange;
    next_ += count;
    return kOk;
  }

  HResult readRow(uint8_t* row) override {
    if (next_ >= height_) return kOutOfRange;
    // Bottom-up files store the lowest row first: with 10 rows, picture row 0 is file row 9.
    const uint64_t fileRow = layout_.bottomUp ? height_ - 1 - next_ : next_;
    const uint64_t offset = layout_.pixelOffset + fileRow * layout_.stride;
    if (offset > static_cast<uint64_t>(INT64_MAX) || ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
      return kBadImage;
    if (std::fread(raw_.data(), 1, raw_.size(), file_) != raw_.size()) return kBadImage;
    const uint8_t* in = raw_.data();
    if (layout_.bits == 24) {
      std::memcpy(row, in, static_cast<size_t>(width_) * 3);
    } else if (layout_.alpha) {
      std::memcpy(row, in, static_cast<size_t>(width_) * 4);
    } else {
      // Without an alpha mask the fourth byte of a 32-bit pixel carries no meaning here and is
      // dropped, as the frame promises Bgr24.
      for (uint32_t x = 0; x < width_; ++x, in += 4, row += 3) row[0] = in[0], row[1] = in[1], row[2] = in[2];
    }
    // Moves on only after a full read, so a failed row is still the next one.
    ++next_;
    return kOk;
  }

 private:
  std::FILE* file_;
  BmpLayout layout_;
  std::vector<uint8_t> raw_;
  uint32_t next_ = 0;
};

HResult parse(std::FILE* file, BmpLayout& layout, Frame::Description& description) {
  if (::fseeko(file, 0, SEEK_END) != 0) return kBadHeader;
  const off_t end = ::ftello(file);
  if (end < 0 || ::fseeko(file, 0, SEEK_SET) != 0) return kBadHeader;
  const uint64_t fileSize = static_cast<uint64_t>(end);

  // Room for the largest header accepted below. The first read takes just enough to learn the info
  // header's size, and the list of known sizes keeps the second read inside the array.
  uint8_t head[kFileHeader + 124] = {};
  if (std::fread(head, 1, kFileHeader + 4, file) != kFileHeader + 4) return kBadHeader;
  const uint8_t* info = head + kFileHeader;
  const uint32_t infoSize = le32(info);
  if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124) return kBadHeader;
  if (std::fread(head + kFileHeader + 4, 1, infoSize - 4, file) != infoSize - 4) return kBadHeader;

  const int32_t width = static_cast<int32_t>(le32(info + 4));
  const int32_t height = static_cast<int32_t>(le32(info + 8));
  const uint16_t planes = le16(info + 12);
  layout.bits = le16(info + 14);
  const uint32_t compression = le32(info + 16);
  // INT32_MIN is refused because it has no positive counterpart; other negative heights mean that
  // the rows are stored from the top down.
  if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1) return kBadHeader;
  if (layout.bits != 24 && layout.bits != 32) return kUnsupportedPixelFormat;
  layout.width = static_cast<uint32_t>(width);
  layout.height = static_cast<uint32_t>(height < 0 ? -height : height);
  layout.bottomUp = height > 0;

  if (compression == kBitfields) {
    if (layout.bits != 32) return kUnsupportedPixelFormat;
    uint8_t masks[16] = {};
    // The longer headers contain the masks. After a 40-byte header they follow in the file,
    // exactly where the last read stopped.
    if (infoSize >= 52) {
      std::memcpy(masks, info + 40, infoSize >= 56 ? 16 : 12);
    } else if (std::fread(masks, 1, 12, file) != 12) {
      return kBadHeader;
    }
    // With these masks the bytes lie in the file as B, G, R, which lets readRow copy them without
    // shifting.
    if (le32(masks) != 0x00FF0000 || le32(masks + 4) != 0x0000FF00 || le32(masks + 8) != 0x000000FF)
      return kUnsupportedPixelFormat;
    const uint32_t alphaMask = infoSize >= 56 ? le32(masks + 12) : 0;
    if (alphaMask != 0 && alphaMask != 0xFF000000) return kUnsupportedPixelFormat;
    layout.alpha = alphaMask != 0;
  } else if (compression != kRgb) {
    return kUnsupportedPixelFormat;
  }

  layout.pixelOffset = le32(head + 10);
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, so the stride is
  // 16.
  layout.stride = (static_cast<uint64_t>(layout.width) * layout.bits / 8 + 3) / 4 * 4;
  // The offset is compared before it is subtracted, so the difference cannot wrap. Since the file
  // must hold all the rows, a header with made-up dimensions fails here, before a row buffer of
  // that stride is allocated.
  if (layout.pixelOffset < kFileHeader + infoSize || layout.pixelOffset > fileSize ||
      layout.stride * layout.height > fileSize - layout.pixelOffset)
    return kBadImage;

  if (infoSize == 124 && le32(info + 56) == kEmbeddedProfile) {
    // The profile's offset counts from the info header, so the file header's length is added to
    // get a position in the file.
    const uint64_t at = kFileHeader + uint64_t{le32(info + 112)};
    const uint64_t size = le32(info + 116);
    // The size is checked against the cap and the rest of the file before memory is set aside for
    // it.
    if (size == 0 || size > kMaxProfile || at > fileSize || size > fileSize - at) return kBadHeader;
    description.profile.resize(size);
    if (::fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0 ||
        std::fread(description.profile.data(), 1, size, file) != size)
      return kBadHeader;
  }
  return kOk;
}

}  // namespace

HResult openBmpFrame(const std::string& path, std::shared_ptr<Frame>& frame) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return kFileNotFound;
  BmpLayout layout;
  Frame::Description description;
  const HResult result = parse(file, layout, description);
  if (failed(result)) {
    // No frame exists yet to close the file, and the caller's `frame` stays as it was.
    std::fclose(file);
    return result;
  }
  frame = std::make_shared<BmpFrame>(file, layout, std::move(description));
  return kOk;
}

}  // namespace platform::imaging
