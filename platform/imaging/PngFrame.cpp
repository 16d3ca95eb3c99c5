/*
 * Decodes a PNG row by row through libpng as 8-bit BGR or BGRA. openPngFrame reads the header with
 * begin and hands the open reader to a PngFrame, whose first restart goes on with it; a later one
 * opens the file again. Rows of a plain file come from libpng in file order. An interlaced file is
 * decoded into memory on the first readRow and served from there. Header and row reading run
 * inside guarded, because libpng reports errors by a jump.
 */
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/imaging/Decoder.h"
#include "platform/imaging/JpegCodec.h"

namespace platform::imaging {

namespace {

// An interlaced file is decoded whole on first use; beyond this it is refused.
constexpr uint64_t kMaxInterlacedBytes = 1ull << 30;

// One pass of libpng over the file. libpng's errors jump back into the C++
// frame that entered libpng (see guarded); its warnings stay quiet.
struct PngReader {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[256] = {};

  // Frees whatever begin had acquired, so its early returns need no clean-up of their own.
  ~PngReader() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (file != nullptr) std::fclose(file);
  }
};

// libpng does not allow its error handler to return, so this ends in a jump to the setjmp in
// guarded.
void onError(png_structp png, png_const_charp text) {
  auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(reader->message, sizeof reader->message, "%s", text != nullptr ? text : "");
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// False means libpng raised an error inside `step`. The jump target dies when this returns, so
// each later group of libpng calls needs its own guarded. The jump runs no destructors: a step
// must hold no owning object across a libpng call and leaves its results in the caller's
// variables.
template <typename Step>
bool guarded(png_structp png, Step&& step) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  step();
  return true;
}

struct Layout {
  uint32_t width = 0;
  uint32_t height = 0;
  bool alpha = false;
  bool interlaced = false;
  int passes = 1;
};

// Opens the file and sets libpng up to hand out 8-bit B, G, R (and alpha) rows.
HResult begin(const std::string& path, PngReader& reader, Layout& layout, Frame::Description* description) {
  reader.file = std::fopen(path.c_str(), "rb");
  if (reader.file == nullptr) return kFileNotFound;
  // libpng keeps the address of `reader` for onError, so the reader must not move while `png`
  // lives. PngFrame therefore takes over the unique_ptr, not the object.
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
  if (reader.png == nullptr) return kOutOfMemory;
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) return kOutOfMemory;
  png_structp png = reader.png;
  png_infop info = reader.info;
  size_t rowBytes = 0;
  const bool ok = guarded(png, [&] {
    png_init_io(png, reader.file);
    // Benign errors become warnings, which onWarning drops, so a file with small faults still
    // decodes.
    png_set_benign_errors(png, 1);
    png_read_info(png, info);
    layout.width = png_get_image_width(png, info);
    layout.height = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    layout.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    // Only the first opening asks for a description; a restart passes null and skips the metadata.
    if (description != nullptr) {
      png_charp name = nullptr;
      int compression = 0;
      png_bytep profile = nullptr;
      png_uint_32 length = 0;
      // The profile bytes belong to libpng and go with its info struct, hence the copy.
      if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0 && profile != nullptr)
        description->profile.assign(profile, profile + length);
      int intent = 0;
      png_bytep exif = nullptr;
      png_uint_32 exifLength = 0;
      if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0 && exif != nullptr) {
        if (auto colorSpace = readExifColorSpace(exif, exifLength)) {
          description->hasExifColorSpace = true;
          description->exifColorSpace = *colorSpace;
        }
      }
      // An sRGB chunk names the colour space as EXIF's value 1 does.
      if (!description->hasExifColorSpace && png_get_sRGB(png, info, &intent) != 0) {
        description->hasExifColorSpace = true;
        description->exifColorSpace = 1;
      }
    }
    // `type` and `depth` describe the file as stored; the transformations below are chosen from
    // them. A tRNS chunk adds an alpha channel that the colour type does not show.
    layout.alpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
      png_set_tRNS_to_alpha(png);
      layout.alpha = true;
    }
    if (depth == 16) png_set_scale_16(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (layout.interlaced) layout.passes = png_set_interlace_handling(png);
    // Applies the transformations to `info`, so the row size read next is that of the converted
    // rows.
    png_read_update_info(png, info);
    rowBytes = png_get_rowbytes(png, info);
  });
  if (!ok) return kBadHeader;
  if (layout.width == 0 || layout.height == 0) return kBadHeader;
  // Callers size their rows by this formula, so another size must not get through. A 16-bit grey
  // and alpha image 100 pixels wide stores 400 bytes a row, scales to 200 and expands to 400,
  // which is 100 * 4.
  if (rowBytes != static_cast<size_t>(layout.width) * (layout.alpha ? 4 : 3)) return kUnsupportedPixelFormat;
  return kOk;
}

class PngFrame : public Frame {
 public:
  PngFrame(std::string path, std::unique_ptr<PngReader> reader, const Layout& layout, Description description)
      : Frame(layout.width, layout.height, layout.alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24,
              std::move(description)),
        path_(std::move(path)),
        reader_(std::move(reader)),
        layout_(layout) {}

 protected:
  // libpng only reads forward, so a second pass over a plain file needs a new reader. An
  // interlaced one just goes back to row 0 of the decoded image.
  HResult restart() override {
    next_ = 0;
    if (layout_.interlaced) return kOk;
    if (!fresh_) {
      reader_ = std::make_unique<PngReader>();
      Layout again;
      const HResult result = begin(path_, *reader_, again, nullptr);
      if (failed(result)) return result;
      // The file may have changed on disk since it was opened, while the frame's size and format
      // are fixed.
      if (again.width != width_ || again.height != height_ || again.alpha != layout_.alpha) return kBadImage;
    }
    fresh_ = false;
    return kOk;
  }

  HResult readRow(uint8_t* row) override {
    if (next_ >= height_) return kOutOfRange;
    const size_t rowBytes = static_cast<size_t>(width_) * bytesPerPixel(format_);
    if (layout_.interlaced) {
      const HResult result = decodeWhole();
      if (failed(result)) return result;
      std::memcpy(row, whole_.data() + static_cast<size_t>(next_) * rowBytes, rowBytes);
    } else {
      if (reader_ == nullptr) return kWrongState;
      png_structp png = reader_->png;
      if (!guarded(png, [&] { png_read_row(png, row, nullptr); })) {
        // The reader cannot go on after an error. Without it, further rows answer kWrongState
        // until restart opens the file again.
        reader_.reset();
        return kBadImage;
      }
    }
    ++next_;
    return kOk;
  }

 private:
  // The passes of an interlaced file fill the whole image before any row is whole.
  HResult decodeWhole() {
    // begin refuses a zero width or height, so a decoded image is never empty and this test is
    // enough.
    if (!whole_.empty()) return kOk;
    if (reader_ == nullptr) return kWrongState;
    const uint64_t rowBytes = static_cast<uint64_t>(width_) * bytesPerPixel(format_);
    // Exactly 1 GiB passes: 16384 x 16384 BGRA is 2^30 bytes.
    if (rowBytes * height_ > kMaxInterlacedBytes) return kTooLarge;
    // Both vectors live outside the guarded step, so they are still freed normally after a jump.
    std::vector<uint8_t> pixels(rowBytes * height_);
    std::vector<png_bytep> rows(height_);
    for (uint32_t y = 0; y < height_; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_structp png = reader_->png;
    const int passes = layout_.passes;
    const uint32_t height = height_;
    const bool ok = guarded(png, [&] {
      // Each pass fills in only its own pixels, so all passes must get the same rows.
      for (int pass = 0; pass < passes; ++pass) png_read_rows(png, rows.data(), nullptr, height);
    });
    reader_.reset();
    if (!ok) return kBadImage;
    whole_ = std::move(pixels);
    return kOk;
  }

  std::string path_;
  std::unique_ptr<PngReader> reader_;
  Layout layout_;
  // True while the reader from openPngFrame still stands at the first row.
  bool fresh_ = true;
  uint32_t next_ = 0;
  std::vector<uint8_t> whole_;
};

}  // namespace

HResult openPngFrame(const std::string& path, std::shared_ptr<Frame>& frame) {
  auto reader = std::make_unique<PngReader>();
  Layout layout;
  Frame::Description description;
  const HResult result = begin(path, *reader, layout, &description);
  if (failed(result)) return result;
  frame = std::make_shared<PngFrame>(path, std::move(reader), layout, std::move(description));
  return kOk;
}

}  // namespace platform::imaging
