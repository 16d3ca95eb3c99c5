/*
 * Drives the imaging library and the atomic file writer with pictures built in memory by the
 * fixtures, using googletest. A typical test writes fixture bytes into a temporary folder, opens
 * them through the decoder, copies out rectangles and compares them with pixels computed from the
 * same pattern. The pipeline tests put a scaler or PNG encoder on that path, and the remaining
 * ones feed byte strings straight to the JPEG, ICC and EXIF parsers or count the files left on
 * disk. Helpers reduce decoded pixels to packed RGB, three bytes a pixel without row padding, so
 * results of different formats compare directly.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ImagingFixtures.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/imaging/ImageFiles.h"
#include "platform/imaging/ImagingFactory.h"
#include "platform/imaging/JpegExtent.h"
#include "platform/imaging/JpegCodec.h"

namespace fs = std::filesystem;
namespace fx = imagingfixtures;
using namespace platform::imaging;

namespace {

// A scratch directory that lives as long as the object. Its name depends only on the process id,
// so two live instances in one process share a directory, and the first one destroyed empties it
// for the other. Create one per test.
class Folder {
 public:
  Folder() : path_(fs::temp_directory_path() / ("imaging-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  // Writes the bytes under the given name and returns the full path, so the call can sit directly
  // inside an open call. A repeated name refers to the same file, which the JPEG extent loops use
  // to replace one case with the next.
  std::string file(const std::string& name, const std::string& bytes) const {
    const std::string p = (path_ / name).string();
    fx::writeFile(p, bytes);
    return p;
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Counts everything directly inside the folder, so a temporary left behind by a writer shows up
  // as an extra entry whatever it is called.
  size_t entries() const { return std::distance(fs::directory_iterator(path_), fs::directory_iterator()); }

 private:
  fs::path path_;
};

// Opens the first frame, or gives null when the decoder cannot be created. Only the result of
// creating the decoder is reported. The decoder is destroyed on return, so the tests also depend
// on a frame staying usable without it.
std::shared_ptr<Frame> openFrame(const std::string& path, HResult* result = nullptr) {
  std::unique_ptr<Decoder> decoder;
  HResult r = Decoder::createFromFilename(path, decoder);
  if (result != nullptr) *result = r;
  if (failed(r)) return nullptr;
  std::shared_ptr<Frame> frame;
  decoder->getFrame(0, frame);
  return frame;
}

// The rectangle as R, G, B bytes (alpha dropped).
std::vector<uint8_t> readRgb(BitmapSource& source, const Rect& rect, HResult* result = nullptr) {
  PixelFormat format;
  source.getPixelFormat(format);
  const uint32_t bpp = bytesPerPixel(format);
  // The buffer starts as zeros and is converted even when the copy fails, so the returned bytes
  // mean something only if the reported result is a success.
  std::vector<uint8_t> buffer(size_t(rect.width) * rect.height * bpp);
  // The stride is exactly the row's bytes with no padding, 37 * 3 = 111 for a 37 pixel wide Bgr24
  // row, which lets the loop below walk the buffer as one run of pixels.
  const HResult r = source.copyPixels(&rect, rect.width * bpp, buffer.size(), buffer.data());
  if (result != nullptr) *result = r;
  std::vector<uint8_t> rgb;
  // Source pixels are stored blue first, so offsets 2, 1, 0 give red, green, blue. With four bytes
  // a pixel the fourth is stepped over.
  for (size_t i = 0; i + bpp <= buffer.size(); i += bpp) rgb.insert(rgb.end(), {buffer[i + 2], buffer[i + 1], buffer[i]});
  return rgb;
}

// Evaluates the pattern row by row from the top, giving the same layout as readRgb so the two
// vectors can be compared whole.
std::vector<uint8_t> patternRgb(uint32_t w, uint32_t h, const fx::Pattern& pattern) {
  std::vector<uint8_t> rgb;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const fx::Rgb c = pattern(x, y);
      rgb.insert(rgb.end(), c.begin(), c.end());
    }
  return rgb;
}

// Cuts a rectangle out of a packed RGB picture that is width pixels wide. The rectangle must lie
// inside the picture, because nothing here checks it.
std::vector<uint8_t> rows(const std::vector<uint8_t>& whole, uint32_t width, const Rect& r) {
  std::vector<uint8_t> out;
  for (int32_t y = r.y; y < r.y + r.height; ++y) {
    // For the rectangle {3, 9, 10, 4} of a picture 31 wide, the first row starts at byte (9 * 31 +
    // 3) * 3 = 846 and gives 30 bytes.
    const auto* row = whole.data() + (size_t(y) * width + r.x) * 3;
    out.insert(out.end(), row, row + size_t(r.width) * 3);
  }
  return out;
}

// Blocks three pixels wide and two high that step through four colours: (0, 0) takes colour 0, (3,
// 0) colour 1 and (3, 2) colour 2. Four distinct colours are few enough for a palette image to
// hold them exactly.
fx::Pattern fourColours() {
  return [](uint32_t x, uint32_t y) {
    static const fx::Rgb colours[4] = {{255, 0, 0}, {0, 200, 0}, {10, 20, 250}, {240, 240, 240}};
    return colours[(x / 3 + y / 2) % 4];
  };
}

}  // namespace

TEST(Decoders, HandOutThePixelsOfEveryFormat) {
  Folder folder;
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t width, height;
    fx::Pattern pattern;  // null: compare with libjpeg's own decoding
    bool alpha = false;
  };
  fx::JpegOptions progressive;
  progressive.progressive = true;
  fx::JpegOptions grey;
  grey.grey = true;
  fx::PngOptions deep;
  deep.bitDepth = 16;
  fx::PngOptions palette;
  palette.palette = true;
  fx::PngOptions greyPng;
  greyPng.grey = true;
  fx::PngOptions alpha;
  alpha.alpha = true;
  fx::PngOptions interlaced;
  interlaced.interlaced = true;
  // JPEG is lossy, so those cases leave the pattern null and are held to a reference decoder
  // instead. PNG and BMP are lossless and must give the pattern back exactly. The sizes include
  // single pixels, a single row and column, and widths such as 37 whose 111 byte rows need padding
  // in a 24 bit BMP.
  const std::vector<Case> cases = {
      {"baseline.jpg", fx::jpeg(37, 23), 37, 23, nullptr},
      {"progressive.jpg", fx::jpeg(37, 23, progressive), 37, 23, nullptr},
      {"grey.jpg", fx::jpeg(16, 9, grey), 16, 9, nullptr},
      {"one.jpg", fx::jpeg(1, 1), 1, 1, nullptr},
      {"column.jpg", fx::jpeg(1, 40), 1, 40, nullptr},
      {"plain.png", fx::png(37, 23), 37, 23, fx::gradientOf(37, 23)},
      {"deep.png", fx::png(37, 23, deep), 37, 23, fx::gradientOf(37, 23)},
      {"palette.png", fx::png(37, 23, palette, fourColours()), 37, 23, fourColours()},
      {"grey.png", fx::png(20, 3, greyPng), 20, 3,
       [](uint32_t x, uint32_t y) { const uint8_t g = fx::gradient(x, y, 20, 3)[1]; return fx::Rgb{g, g, g}; }},
      {"alpha.png", fx::png(9, 7, alpha), 9, 7, fx::gradientOf(9, 7), true},
      {"interlaced.png", fx::png(33, 17, interlaced), 33, 17, fx::gradientOf(33, 17)},
      {"one.png", fx::png(1, 1), 1, 1, fx::gradientOf(1, 1)},
      {"bottomup24.bmp", fx::bmp(37, 23, 24, false), 37, 23, fx::gradientOf(37, 23)},
      {"topdown24.bmp", fx::bmp(37, 23, 24, true), 37, 23, fx::gradientOf(37, 23)},
      {"bottomup32.bmp", fx::bmp(5, 4, 32, false), 5, 4, fx::gradientOf(5, 4)},
      {"alpha32.bmp", fx::bmp(5, 4, 32, true, {}, true), 5, 4, fx::gradientOf(5, 4), true},
      {"row.bmp", fx::bmp(30, 1, 24, false), 30, 1, fx::gradientOf(30, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = openFrame(folder.file(c.name, c.bytes));
    // Fatal, because the lines below dereference the frame. A null frame ends the test here, with
    // the trace naming the case.
    ASSERT_NE(frame, nullptr);
    uint32_t w = 0, h = 0;
    frame->getSize(w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    PixelFormat format;
    frame->getPixelFormat(format);
    // Grey, palette and 16 bit sources are all expected as Bgr24. Only the cases marked alpha come
    // out as Bgra32, so callers have just two layouts to handle.
    EXPECT_EQ(format, c.alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24);
    HResult result;
    const auto pixels = readRgb(*frame, {0, 0, int32_t(w), int32_t(h)}, &result);
    ASSERT_EQ(result, kOk);
    // An empty std::function tests false, which selects the comparison with the reference decoder.
    if (c.pattern) {
      EXPECT_EQ(pixels, patternRgb(w, h, c.pattern));
    } else {
      uint32_t rw, rh;
      EXPECT_EQ(pixels, fx::decodeJpeg(c.bytes, rw, rh));
    }
  }
}

TEST(Decoders, RectanglesMatchOneWholeDecodeInAnyOrder) {
  Folder folder;
  fx::JpegOptions progressive;
  progressive.progressive = true;
  const uint32_t w = 64, h = 301;
  for (const auto& [name, bytes] : {std::pair{"tall.jpg", fx::jpeg(w, h)},
                                    std::pair{"tall-progressive.jpg", fx::jpeg(w, h, progressive)},
                                    std::pair{"tall.png", fx::png(w, h)}}) {
    SCOPED_TRACE(name);
    const std::string path = folder.file(name, bytes);
    // The reference comes from a separate frame, so the frame under test starts its series of
    // rectangles without having decoded anything.
    auto whole = readRgb(*openFrame(path), {0, 0, int32_t(w), int32_t(h)});
    auto frame = openFrame(path);
    // Windows of a streamed reader (each beginning with the last row of the one
    // before), a step back, a narrow column and the last rows.
    for (const Rect& r : {Rect{0, 0, 64, 100}, Rect{0, 99, 64, 100}, Rect{0, 198, 64, 3}, Rect{0, 150, 64, 10},
                          Rect{10, 200, 20, 5}, Rect{63, 0, 1, 301}, Rect{0, 290, 64, 11}}) {
      HResult result;
      EXPECT_EQ(readRgb(*frame, r, &result), rows(whole, w, r)) << r.x << "," << r.y;
      EXPECT_EQ(result, kOk);
    }
    // Each rectangle breaks one bound: rows 300 and 301 of a picture with 301 rows, a negative x,
    // and columns 60 to 64 of a picture 64 wide. They must be refused, not clipped.
    for (const Rect& r : {Rect{0, 300, 64, 2}, Rect{-1, 0, 1, 1}, Rect{60, 0, 5, 1}}) {
      HResult result;
      readRgb(*frame, r, &result);
      EXPECT_EQ(result, kInvalidArgument);
    }
  }
}

TEST(Decoders, ColourDescriptionsComeProfileFirst) {
  Folder folder;
  const auto adobe = fx::adobeRgbProfileV2();
  fx::JpegOptions chunked;
  chunked.icc = adobe;
  chunked.iccChunk = 100;  // many APP2 segments
  chunked.exifColorSpace = 1;
  fx::JpegOptions exifOnly;
  exifOnly.exifColorSpace = 2;
  fx::PngOptions iccp;
  iccp.icc = adobe;
  fx::PngOptions srgbChunk;
  srgbChunk.srgbChunk = true;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint8_t> profile;
    std::optional<uint32_t> exif;
  };
  // Where a file carries both descriptions, the profile must come first and the EXIF value second.
  // The PNG with an sRGB chunk has no EXIF data, yet is expected to report colour space 1, the
  // EXIF value for sRGB.
  const std::vector<Case> cases = {
      {"chunked.jpg", fx::jpeg(8, 8, chunked), adobe, 1},
      {"exif.jpg", fx::jpeg(8, 8, exifOnly), {}, 2},
      {"plain.jpg", fx::jpeg(8, 8), {}, std::nullopt},
      {"iccp.png", fx::png(8, 8, iccp), adobe, std::nullopt},
      {"srgb.png", fx::png(8, 8, srgbChunk), {}, 1},
      {"plain.png", fx::png(8, 8), {}, std::nullopt},
      {"plain.bmp", fx::bmp(8, 8, 24, false), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = openFrame(folder.file(c.name, c.bytes));
    ASSERT_NE(frame, nullptr);
    uint32_t count = 0;
    // The first call passes no array and only asks for the count. The second fills that many
    // contexts through pointers.
    ASSERT_EQ(frame->getColorContexts(0, nullptr, count), kOk);
    // The expected count is 2 for the chunked JPEG, 1 with a single description and 0 for plain
    // files. A mismatch stops the test, since the indexing below relies on this number.
    ASSERT_EQ(count, (c.profile.empty() ? 0u : 1u) + (c.exif ? 1u : 0u));
    std::vector<ColorContext> contexts(count);
    std::vector<ColorContext*> pointers;
    // These point into the vector above, which must keep its size until the second call has filled
    // the contexts.
    for (auto& context : contexts) pointers.push_back(&context);
    uint32_t actual = 0;
    ASSERT_EQ(frame->getColorContexts(count, pointers.data(), actual), kOk);
    // Moves on only after a profile was checked, so the EXIF value is looked for at index 1 behind
    // a profile and at index 0 without one.
    size_t next = 0;
    ColorContextType type;
    if (!c.profile.empty()) {
      contexts[next].getType(type);
      EXPECT_EQ(type, ColorContextType::Profile);
      std::vector<uint8_t> bytes;
      contexts[next++].getProfileBytes(bytes);
      EXPECT_EQ(bytes, c.profile);
    }
    if (c.exif) {
      contexts[next].getType(type);
      EXPECT_EQ(type, ColorContextType::ExifColorSpace);
      uint32_t value = 0;
      contexts[next].getExifColorSpace(value);
      EXPECT_EQ(value, *c.exif);
    }
  }
}

TEST(Decoders, IccChunksJoinOnlyIntoOneWholeProfile) {
  auto chunk = [](int sequence, int count, const std::string& data) {
    // The explicit length keeps the zero byte that belongs to the signature. Without it the string
    // would end at eleven bytes and no segment would be recognised. Sequence number and count
    // follow, making a 14 byte header before the data.
    std::string s("ICC_PROFILE\0", 12);
    s.push_back(char(sequence)), s.push_back(char(count));
    s += data;
    return std::vector<uint8_t>(s.begin(), s.end());
  };
  const std::vector<uint8_t> other = {'X', 'Y', 'Z'};
  struct Case {
    std::vector<std::vector<uint8_t>> segments;
    std::string joined;
  };
  // An empty result stands for no usable profile. Sequence numbers start at 1, so 0 of 1 and 2 of
  // 1 are both out of range, and the last case is shorter than the header and lacks the signature.
  const std::vector<Case> cases = {
      {{chunk(1, 3, "ab"), chunk(2, 3, "cd"), chunk(3, 3, "e")}, "abcde"},
      {{chunk(3, 3, "e"), other, chunk(1, 3, "ab"), chunk(2, 3, "cd")}, "abcde"},  // any order, others skipped
      {{chunk(1, 3, "ab"), chunk(3, 3, "e")}, ""},                                   // one missing
      {{chunk(1, 2, "ab"), chunk(1, 2, "ab"), chunk(2, 2, "c")}, ""},                // one twice
      {{chunk(1, 2, "ab"), chunk(2, 3, "cd")}, ""},                                  // counts disagree
      {{chunk(0, 1, "ab")}, ""},
      {{chunk(2, 1, "ab")}, ""},
      {{std::vector<uint8_t>(12, 'I')}, ""},
  };
  for (const Case& c : cases) {
    const auto joined = joinIccChunks(c.segments);
    EXPECT_EQ(std::string(joined.begin(), joined.end()), c.joined);
  }
}

TEST(Decoders, ExifColourSpaceIsReadOnlyInsideItsData) {
  // II, 42, IFD0 at 8 with one entry (EXIF IFD at 26), EXIF IFD with ColorSpace 2.
  const std::vector<uint8_t> good = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0,
                                     0, 0, 0, 0, 1, 0, 0x01, 0xA0, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(readExifColorSpace(good.data(), good.size()), 2);
  // Damages a copy by one byte, so each case below fails for a single reason. For example, 0xF0 at
  // offset 18 moves the EXIF directory from 26 to 240, beyond the 44 bytes of data.
  auto changed = [&](size_t at, uint8_t value) {
    auto copy = good;
    copy[at] = value;
    return copy;
  };
  for (const auto& bad : {changed(8, 0xFF),    // IFD0 entry count past the end
                          changed(18, 0xF0),   // EXIF IFD past the end
                          changed(4, 0xFE),    // IFD0 past the end
                          changed(26, 0x40),   // EXIF entry count past the end
                          changed(2, 43),      // not TIFF
                          changed(30, 4)}) {   // ColorSpace not a SHORT
    EXPECT_EQ(readExifColorSpace(bad.data(), bad.size()), std::nullopt);
  }
  // The two byte colour value sits at offsets 36 and 37, so the data must be at least 38 bytes
  // long. The loop tries lengths 0 to 37, each of which loses part of what the reader needs, and
  // stops before the lengths where only trailing bytes are missing.
  for (size_t cut = 0; cut < good.size() - 6; ++cut) EXPECT_EQ(readExifColorSpace(good.data(), cut), std::nullopt);
}

TEST(Decoders, DamagedFilesFailWhereTheDamageIs) {
  Folder folder;
  const std::string jpeg = fx::jpeg(64, 400, {}, fx::gradientOf(64, 400));
  // Noise, so that the cut falls well inside the compressed rows.
  const std::string png = fx::png(64, 400, {}, [](uint32_t x, uint32_t y) {
    const uint32_t v = (x * 2654435761u) ^ (y * 40503u) ^ (x * y * 2246822519u);
    return fx::Rgb{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
  });
  const std::string bmp = fx::bmp(16, 16, 24, false);
  struct Case {
    const char* name;
    std::string bytes;
    HResult open;
  };
  // Damage that must already show when the file is opened. Content that matches no format is told
  // apart from a recognised format with a cut header. A BMP lacking its last 10 bytes is refused
  // here too, whereas the cut JPEG and PNG below open and fail only when the missing rows are
  // read.
  const std::vector<Case> refused = {
      {"empty.jpg", "", kUnknownFormat},
      {"text.jpg", "hello world", kUnknownFormat},
      {"header.jpg", jpeg.substr(0, 100), kBadHeader},
      {"header.png", png.substr(0, 30), kBadHeader},
      {"short.bmp", bmp.substr(0, bmp.size() - 10), kBadImage},
      {"header.bmp", bmp.substr(0, 20), kBadHeader},
  };
  for (const Case& c : refused) {
    HResult result;
    EXPECT_EQ(openFrame(folder.file(c.name, c.bytes), &result), nullptr) << c.name;
    EXPECT_EQ(result, c.open) << c.name;
  }
  HResult missing;
  openFrame(folder / "missing.jpg", &missing);
  EXPECT_EQ(missing, kFileNotFound);

  // Cut in the middle of their pixel data: the rows before the cut still
  // decode, the rows after it fail (a JPEG's as data that ended early), and a
  // later request from the top works again.
  const struct {
    const char* name;
    std::string bytes;
    HResult pastTheCut;
  } cuts[] = {{"cut.jpg", jpeg.substr(0, jpeg.size() * 6 / 10), kStreamRead},
              {"cut.png", png.substr(0, png.size() * 6 / 10), kBadImage}};
  for (const auto& [name, bytes, pastTheCut] : cuts) {
    SCOPED_TRACE(name);
    auto frame = openFrame(folder.file(name, bytes));
    ASSERT_NE(frame, nullptr);
    HResult result;
    readRgb(*frame, {0, 0, 64, 20}, &result);
    EXPECT_EQ(result, kOk);
    // Rows 380 to 399 of 400 lie well past a cut at 60 percent of the bytes. The request after
    // this one goes back to row 10, so a failed read must not leave the frame unusable.
    readRgb(*frame, {0, 380, 64, 20}, &result);
    EXPECT_EQ(result, pastTheCut);
    readRgb(*frame, {0, 10, 64, 10}, &result);
    EXPECT_EQ(result, kOk);
  }
}

TEST(JpegExtent, TheImageEndsAtItsOwnEndMarker) {
  const std::string plain = fx::jpeg(40, 24);
  const std::string small = fx::jpeg(8, 8);
  fx::JpegOptions thumbnailed, commented, progressive, restarts, grey;
  // The thumbnail is a complete JPEG with its own start and end markers, so a search for the first
  // end marker would stop inside the EXIF segment.
  thumbnailed.thumbnail = small;
  commented.comment = "edited \xFF\xD9\xFF\xD8 here";
  progressive.progressive = true;
  // Restart markers appear between the pieces of compressed data, and the scan has to continue
  // past them.
  restarts.restartInterval = 1;
  grey.grey = true;
  const std::string withThumbnail = fx::jpeg(40, 24, thumbnailed);
  // Swaps the final two byte end marker for one preceded by two extra 0xFF bytes. They count as
  // part of the image, so the expected length grows by 2.
  const std::string filled = plain.substr(0, plain.size() - 2) + "\xFF\xFF\xFF\xD9";
  // Segments longer than a reader's buffer, as a page padded with application data has.
  std::string padded = "\xFF\xD8";
  // A JPEG segment length includes its own two bytes, so 0xFFFF = 65535 leaves 65533 bytes of
  // payload and each segment takes 65537 bytes with its marker. The payload is all 0xFF, which
  // would look like the start of markers if it were scanned instead of skipped.
  for (int i = 0; i < 3; ++i) padded += std::string("\xFF\xE9\xFF\xFF", 4) + std::string(65533, '\xFF');
  // Drops the plain picture's own start marker, since one was already written in front of the
  // padding.
  padded += plain.substr(2);
  struct Case {
    const char* name;
    std::string image;  // the JPEG image, "" when the bytes hold none
    std::string after;  // what the file carries after it
  };
  // The expected length is the size of the image part, so an empty image means 0 even when bytes
  // follow. The cut at 100000 falls inside the second long segment, which covers bytes 65539 to
  // 131075. A segment length of 1 is impossible because the length field alone takes 2.
  const Case cases[] = {
      {"nothing after", plain, ""},
      {"a trailer", plain, "trailer of an editor"},
      {"a second picture", plain, small},
      {"an EXIF thumbnail", withThumbnail, "\xFF\xD9"},
      {"a comment holding the end marker", fx::jpeg(40, 24, commented), "x"},
      {"progressive scans", fx::jpeg(40, 24, progressive), "x"},
      {"restart markers", fx::jpeg(40, 24, restarts), "x"},
      {"grey", fx::jpeg(40, 24, grey), "x"},
      {"fill bytes before a marker", filled, "x"},
      {"no bytes", "", ""},
      {"the start marker only", "", "\xFF\xD8"},
      {"markers only", "\xFF\xD8\xFF\xD9", "x"},
      {"not JPEG", "", "GIF89a..."},
      {"no marker after the start", "", "\xFF\xD8\x00" + plain.substr(3)},
      {"cut short", "", plain.substr(0, plain.size() / 2)},
      {"cut after the thumbnail", "", withThumbnail.substr(0, withThumbnail.size() - 40)},
      {"a segment shorter than its length", "", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + plain.substr(2)},
      {"a segment past the end", "", std::string("\xFF\xD8\xFF\xFE\x7F\xFF" "short", 11)},
      {"a second start marker", "", "\xFF\xD8" + plain},
      {"segments longer than the buffer", padded, "x"},
      {"cut inside a long segment", "", padded.substr(0, 100000)},
  };
  // A stream that cannot seek, as a pipe is.
  struct Unseekable : std::streambuf {
    explicit Unseekable(std::string text) : bytes(std::move(text)) {
      // The read pointers refer to the string held in this object, so it must not be changed while
      // the stream is in use.
      setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
    }
    std::string bytes;
  };
  Folder folder;
  for (const Case& c : cases) {
    const std::string bytes = c.image + c.after;
    std::istringstream in(bytes);
    // The same bytes go through a seekable stream, an unseekable one and a file, and all three
    // must agree on the length.
    EXPECT_EQ(jpegImageLength(in), c.image.size()) << c.name;
    Unseekable pipe(bytes);
    std::istream piped(&pipe);
    EXPECT_EQ(jpegImageLength(piped), c.image.size()) << c.name << ", from a stream that cannot seek";
    EXPECT_EQ(jpegImageLength(fs::path(folder.file("case.jpg", bytes))), c.image.size()) << c.name << ", from a file";
  }
  EXPECT_EQ(jpegImageLength(fs::path(folder.file("t.jpg", plain + "trailer"))), plain.size());
  fs::create_directories(folder / "f.jpg");
  // A directory with a picture's name and a missing file both give 0, the same answer as bytes
  // that hold no JPEG.
  EXPECT_EQ(jpegImageLength(fs::path(folder / "f.jpg")), 0u);
  EXPECT_EQ(jpegImageLength(fs::path(folder / "none.jpg")), 0u);

  // The picture's size comes from the image's own frame header, never from
  // the one of a thumbnail in an EXIF segment, whatever the frame's kind.
  struct Sized {
    const char* name;
    std::string bytes;
    uint32_t width, height;
  };
  // The sizes 300 and 513 do not fit in one byte, so both bytes of the stored value and their
  // order matter: 513 is 0x0201 and would read as 258 if swapped. The thumbnail is 8 by 8, so 37
  // by 21 can come only from the outer picture.
  const Sized sized[] = {
      {"baseline", fx::jpeg(40, 24) + "trailer", 40, 24},
      {"a thumbnail before the frame", fx::jpeg(37, 21, thumbnailed), 37, 21},
      {"progressive", fx::jpeg(300, 2, progressive), 300, 2},
      {"grey", fx::jpeg(1, 513, grey), 1, 513},
      {"no frame header", "\xFF\xD8\xFF\xD9", 0, 0},
  };
  for (const Sized& c : sized) {
    const JpegExtent e = jpegExtent(fs::path(folder.file("sized.jpg", c.bytes)));
    EXPECT_EQ(e.width, c.width) << c.name;
    EXPECT_EQ(e.height, c.height) << c.name;
  }
  const JpegExtent cut = jpegExtent(fs::path(folder.file("cut.jpg", plain.substr(0, plain.size() / 2))));
  EXPECT_EQ(cut.length, 0u);
}

TEST(Pipeline, ScalerKeepsFlatPicturesFlatAndOrderedPicturesOrdered) {
  Folder folder;
  const fx::Rgb colour = {200, 30, 90};
  auto flatFrame = openFrame(folder.file("flat.png", fx::png(50, 30, {}, fx::flat(colour))));
  auto oneFrame = openFrame(folder.file("one.png", fx::png(1, 1, {}, fx::flat(colour))));
  // Covers reduction, enlargement, a single output pixel and a single input pixel. A flat colour
  // stays exact only if the weights for each output pixel add up to one after rounding, also at
  // the edges where neighbours are missing.
  for (const auto& [source, w, h] : {std::tuple{flatFrame, 7u, 5u}, std::tuple{flatFrame, 120u, 70u},
                                     std::tuple{flatFrame, 1u, 1u}, std::tuple{oneFrame, 4u, 3u}}) {
    BitmapScaler scaler;
    ASSERT_EQ(scaler.initialize(source, w, h, Interpolation::Linear), kOk);
    const auto pixels = readRgb(scaler, {0, 0, int32_t(w), int32_t(h)});
    EXPECT_EQ(pixels, patternRgb(w, h, fx::flat(colour))) << w << "x" << h;
  }
  // Red grows across and green down in the source; so they do in every reduction.
  auto gradient = openFrame(folder.file("gradient.png", fx::png(300, 200)));
  BitmapScaler scaler;
  ASSERT_EQ(scaler.initialize(gradient, 31, 17, Interpolation::Linear), kOk);
  const auto pixels = readRgb(scaler, {0, 0, 31, 17});
  // Compares red with the pixel to the left, starting at column 1. The test is strict, so two
  // equal neighbours fail as well as a reversed pair.
  for (uint32_t y = 0; y < 17; ++y)
    for (uint32_t x = 1; x < 31; ++x) EXPECT_LT(pixels[(y * 31 + x - 1) * 3], pixels[(y * 31 + x) * 3]);
  // Green is byte 1 of each pixel and is compared with the row above, in the first column only.
  for (uint32_t y = 1; y < 17; ++y) EXPECT_LT(pixels[((y - 1) * 31) * 3 + 1], pixels[(y * 31) * 3 + 1]);
  // A band of rows asked for on its own equals the same band of the whole.
  EXPECT_EQ(readRgb(scaler, {3, 9, 10, 4}), rows(pixels, 31, {3, 9, 10, 4}));
}

TEST(Pipeline, PngEncoderWritesItsRowsAndNothingUntilCommitted) {
  Folder folder;
  const std::string target = folder / "out.png";
  // Runs the full encoding sequence for a picture 5 by 3 and returns both commit results with the
  // pixels. googletest's fatal checks need a function returning void, so the steps in here use the
  // non-fatal ones.
  auto write = [&](uint32_t rowsWritten) {
    auto stream = std::make_shared<ImagingStream>();
    EXPECT_EQ(stream->initializeFromFilename(target), kOk);
    PngEncoder encoder;
    EXPECT_EQ(encoder.initialize(stream), kOk);
    std::shared_ptr<PngFrameEncode> frame;
    EXPECT_EQ(encoder.createNewFrame(frame), kOk);
    EXPECT_EQ(frame->initialize(), kOk);
    EXPECT_EQ(frame->setSize(5, 3), kOk);
    PixelFormat format = PixelFormat::Bgra32;
    EXPECT_EQ(frame->setPixelFormat(format), kOk);
    std::vector<uint8_t> bgra(5 * 3 * 4);
    // Alpha varies along with the colours, starting at 3 * 13 = 39, so the later comparison also
    // shows that translucent pixels come back unaltered.
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = uint8_t(i * 13);
    EXPECT_EQ(frame->writePixels(rowsWritten, 20, bgra.size(), bgra.data()), kOk);
    const HResult frameCommit = frame->commit();
    const HResult encoderCommit = encoder.commit();
    // Checked while the stream and encoder still exist: with a row missing, the failed commits
    // must not have put anything under the target name.
    EXPECT_FALSE(fs::exists(target) && rowsWritten < 3);
    return std::tuple{frameCommit, encoderCommit, bgra};
  };
  auto [partFrame, partEncoder, unused] = write(2);
  EXPECT_EQ(partFrame, kWrongState);
  EXPECT_EQ(partEncoder, kWrongState);
  // The stream and encoder are gone by now, so an empty folder shows that the abandoned attempt
  // left no temporary either.
  EXPECT_EQ(folder.entries(), 0u);

  auto [frameCommit, encoderCommit, bgra] = write(3);
  EXPECT_EQ(frameCommit, kOk);
  EXPECT_EQ(encoderCommit, kOk);
  auto frame = openFrame(target);
  ASSERT_NE(frame, nullptr);
  std::vector<uint8_t> back(bgra.size());
  // A null rectangle asks for the whole picture. The stride of 20 is five pixels of four bytes.
  ASSERT_EQ(frame->copyPixels(nullptr, 20, back.size(), back.data()), kOk);
  EXPECT_EQ(back, bgra);
  EXPECT_EQ(folder.entries(), 1u);

  auto stream = std::make_shared<ImagingStream>();
  // Missing parent folders are not created. The failure is reported when the stream is opened,
  // before any encoding.
  EXPECT_NE(stream->initializeFromFilename(folder / "no/such/folder.png"), kOk);
}

TEST(Pipeline, PngInMemoryIsWhatAPlainLibpngProgramWrites) {
  constexpr uint32_t kWidth = 23, kHeight = 11;
  const fx::Pattern pattern = fx::gradientOf(kWidth, kHeight);
  fx::PngOptions withAlpha;
  withAlpha.alpha = true;
  struct Case {
    PixelFormat format;
    std::string reference;
  };
  const Case cases[] = {{PixelFormat::Bgr24, fx::png(kWidth, kHeight)},
                        {PixelFormat::Bgra32, fx::png(kWidth, kHeight, withAlpha)}};
  for (const Case& c : cases) {
    // The fixture's pattern as BGR(A), its alpha as the fixture makes it.
    const uint32_t bpp = bytesPerPixel(c.format);
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const fx::Rgb rgb = pattern(x, y);
        pixels.insert(pixels.end(), {rgb[2], rgb[1], rgb[0]});
        // Wraps at 256: at x = 10, y = 5 the sum is 375, which gives an alpha of 119.
        if (bpp == 4) pixels.push_back(uint8_t((x * 37 + y) & 0xFF));
      }
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePng(kWidth, kHeight, c.format, pixels.data(), kWidth * bpp, png)) << bpp;
    // Compares the finished files and not just their pixels, so a change of filter, compression
    // setting or chunk order in the encoder can fail here although the picture is still correct.
    EXPECT_EQ(std::string(png.begin(), png.end()), c.reference) << bpp;
  }
  Folder folder;
  std::vector<uint8_t> bgr(size_t(kWidth) * kHeight * 3, 77), png;
  ASSERT_TRUE(writeBgrPng(folder / "file.png", kWidth, kHeight, bgr.data(), kWidth * 3));
  ASSERT_TRUE(encodePng(kWidth, kHeight, PixelFormat::Bgr24, bgr.data(), kWidth * 3, png));
  std::ifstream file(folder / "file.png", std::ios::binary);
  // Writing to a file and encoding to memory must give identical bytes for the same pixels.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), std::string(png.begin(), png.end()));
  // A width of zero is refused even though the pixel pointer is valid.
  EXPECT_FALSE(encodePng(0, kHeight, PixelFormat::Bgr24, bgr.data(), kWidth * 3, png));
}

// Written in pieces that straddle the points where the disk is asked to start writing:
// every byte arrives, in order.
TEST(AtomicOutputFile, AFileOfSomeMegabytesArrivesWholeAndInOrder) {
  Folder folder;
  const std::string target = folder / "big.bin";
  std::string bytes(9u << 20, '\0');
  // The first term repeats every 256 bytes and the second shifts that cycle by one every 4099, so
  // a block that was lost, repeated or moved would be unlikely to match its surroundings.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 4099);
  platform::fs::AtomicOutputFile out(target);
  ASSERT_TRUE(out.open());
  // Does not divide the total of 9437184 bytes: nine full pieces are followed by one of 437157,
  // which is why the write below takes the smaller of the two sizes.
  constexpr size_t kPiece = 1000003;
  for (size_t at = 0; at < bytes.size(); at += kPiece)
    ASSERT_TRUE(out.write(bytes.data() + at, std::min(kPiece, bytes.size() - at)));
  ASSERT_TRUE(out.commit());
  std::ifstream in(target, std::ios::binary);
  // A plain boolean comparison, so a failure does not print both strings of nine megabytes.
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == bytes);
}

TEST(AtomicOutputFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  Folder folder;
  const std::string target = folder.file("data.bin", "old");
  {
    platform::fs::AtomicOutputFile out(target);
    ASSERT_TRUE(out.open());
    EXPECT_TRUE(out.write("new", 3));
    // Dropped without commit.
  }
  EXPECT_EQ(folder.entries(), 1u);

  // A file size limit stands in for a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays as it was, which is what allows the old
  // value to be restored afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  platform::fs::AtomicOutputFile out(target);
  ASSERT_TRUE(out.open());
  const std::string block(100000, 'x');
  const bool wrote = out.write(block.data(), block.size());
  const bool committed = out.commit();
  // The limit applies to every file this process writes, so it is lifted before the results are
  // examined and before the later write that has to succeed.
  setrlimit(RLIMIT_FSIZE, &old);
  // The failure may surface in the write or, if data is held back, only in the commit. Either is
  // accepted, but both must not report success.
  EXPECT_FALSE(wrote && committed);
  EXPECT_NE(out.error(), 0);
  std::ifstream in(target);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "old");
  // The failed writer is still in scope here, so its temporary must already be gone without
  // waiting for the destructor.
  EXPECT_EQ(folder.entries(), 1u);

  // A new writer on the same target must work after the failure and replace the old content
  // completely.
  platform::fs::AtomicOutputFile good(target);
  ASSERT_TRUE(good.open());
  EXPECT_TRUE(good.write("fresh", 5));
  EXPECT_TRUE(good.commit());
  std::ifstream again(target);
  std::stringstream fresh;
  fresh << again.rdbuf();
  EXPECT_EQ(fresh.str(), "fresh");
}
