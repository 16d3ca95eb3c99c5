/*
 * Checks the JPEG reader and writer on pictures made by the imaging fixtures, in several tests
 * byte for byte against libjpeg's own result. Bytes usually reach a reader through piecesOf,
 * decodeAll takes it from header to finish, and a Decoded comes back whose flags tell how far the
 * read got. The calls have a fixed order: open, readHeader, an optional setScale, start, one
 * readRow per output row, then finish. The writer test goes the other way, feeding rows rebuilt by
 * fixtureRows and comparing the bytes that come out.
 */
#include "platform/imaging/JpegCodec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "ImagingFixtures.h"

namespace fs = std::filesystem;
namespace fx = imagingfixtures;
using platform::imaging::JpegReader;
using platform::imaging::JpegReadOptions;
using platform::imaging::JpegWriter;

namespace {

// Hands out `bytes` at most `piece` bytes a call, as a file read in blocks would.
JpegReader::Source piecesOf(const std::string& bytes, size_t piece) {
  // The string is captured by reference, so it must outlive the reader that holds this source. The
  // read position lives in the closure itself and carries over from call to call.
  return [&bytes, piece, at = size_t(0)](uint8_t* buffer, size_t capacity) mutable {
    // The position never passes the end, so the subtraction cannot wrap. Once all bytes are out
    // this yields 0, which is how the source signals the end.
    const size_t n = std::min({piece, capacity, bytes.size() - at});
    std::memcpy(buffer, bytes.data() + at, n);
    at += n;
    return n;
  };
}

// A default one, with both flags false and no pixels, stands for a decode that failed before
// start. After a failure in a row the sizes are set and pixels has its full length, with the
// unread rows still zero, so the flags must be checked before the pixels mean anything.
struct Decoded {
  bool rowsRead = false;  // every row came out
  bool finished = false;  // and the rest of the image read cleanly
  uint32_t width = 0, height = 0, components = 0;
  std::vector<uint8_t> pixels;
};

// Starts an opened reader and reads every row, then the rest of the image.
Decoded decodeAll(JpegReader& reader, JpegReader::Output output, uint32_t num = 1, uint32_t denom = 1) {
  Decoded d;
  if (reader.readHeader() != JpegReader::Header::Ok) return d;
  // A scale of 1/1 skips setScale altogether, so such cases cover a reader that was never given a
  // scale.
  if ((num != 1 || denom != 1) && !reader.setScale(num, denom)) return d;
  if (!reader.start(output)) return d;
  // The output size is taken after start, when the scale is settled; 800x600 at 1/8 gives 100x75
  // here, and the buffer and the row loop both follow it.
  d.width = reader.outputWidth();
  d.height = reader.outputHeight();
  d.components = reader.components();
  const size_t stride = size_t(d.width) * d.components;
  d.pixels.resize(stride * d.height);
  for (uint32_t y = 0; y < d.height; ++y)
    if (!reader.readRow(d.pixels.data() + stride * y)) return d;
  d.rowsRead = true;
  // Reaching the last row does not prove the file sound, so the verdict of finish is kept apart
  // from rowsRead.
  d.finished = reader.finish();
  return d;
}

Decoded decodeBytes(const std::string& bytes, JpegReader::Output output, const JpegReadOptions& options = {}) {
  JpegReader reader;
  // The reader is local and bytes belongs to the caller, so the source's reference stays valid for
  // the whole decode.
  if (!reader.open(piecesOf(bytes, 4096), options)) return {};
  return decodeAll(reader, output);
}

// The rows the fixture writer makes of its pattern, for `components` of 1 (its
// grey), 3 or 4 (its CMYK).
std::vector<uint8_t> fixtureRows(uint32_t width, uint32_t height, int components) {
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const fx::Rgb c = fx::gradient(x, y, width, height);
      // Grey takes the green value alone. It has to match the fixture writer's own choice, or the
      // byte comparison in the writer test fails.
      if (components == 1) rows.push_back(c[1]);
      else rows.insert(rows.end(), c.begin(), c.end());
      // CMYK keeps the three colour bytes as they are and adds the inverse of green as the fourth:
      // a green of 90 gives 165.
      if (components == 4) rows.push_back(uint8_t(255 - c[1]));
    }
  return rows;
}

std::string cmykJpeg(uint32_t width, uint32_t height) {
  fx::JpegOptions options;
  options.cmyk = true;
  return fx::jpeg(width, height, options);
}

}  // namespace

TEST(JpegWriter, DefaultsWriteWhatAPlainLibjpegProgramWrites) {
  struct Case {
    const char* name;
    int components;
    int quality;
  };
  const Case cases[] = {{"grey", 1, 95}, {"rgb", 3, 95}, {"rgb low", 3, 30}, {"cmyk", 4, 80}};
  // Neither side is a multiple of 8, so the blocks at the right and bottom edges are only partly
  // covered and their padding has to agree with the reference too.
  constexpr uint32_t kWidth = 37, kHeight = 21;
  for (const Case& c : cases) {
    fx::JpegOptions options;
    options.quality = c.quality;
    options.grey = c.components == 1;
    options.cmyk = c.components == 4;
    const std::string reference = fx::jpeg(kWidth, kHeight, options);

    // Declared before the writer because the sink appends to it by reference.
    std::string written;
    JpegWriter writer;
    ASSERT_TRUE(writer.startWithDefaults(
        [&written](const uint8_t* data, size_t size) {
          written.append(reinterpret_cast<const char*>(data), size);
          return true;
        },
        kWidth, kHeight, c.components, c.quality))
        << c.name;
    const std::vector<uint8_t> rows = fixtureRows(kWidth, kHeight, c.components);
    // Rows are packed without padding, so row y starts at y * 37 * components; for RGB the second
    // row starts at byte 111.
    for (uint32_t y = 0; y < kHeight; ++y) ASSERT_TRUE(writer.writeRow(&rows[size_t(y) * kWidth * c.components]));
    ASSERT_TRUE(writer.finish()) << c.name;
    // Compares the whole file, headers and tables included, so a different default anywhere in the
    // writer shows up even if the picture would look the same.
    EXPECT_EQ(written, reference) << c.name;
  }
}

TEST(JpegReader, APulledSourceReadsAsTheFileDoes) {
  // The process id in the name keeps test runs going on at the same time from overwriting each
  // other's file.
  const fs::path path = fs::temp_directory_path() / ("jpeg-pulled-" + std::to_string(::getpid()) + ".jpg");
  for (const bool progressive : {false, true}) {
    fx::JpegOptions options;
    options.progressive = progressive;
    const std::string bytes = fx::jpeg(61, 45, options);
    fx::writeFile(path.string(), bytes);
    JpegReader fromFile;
    ASSERT_TRUE(fromFile.open(path.string()));
    const Decoded expected = decodeAll(fromFile, JpegReader::Output::Rgb);
    ASSERT_TRUE(expected.finished);
    // With one byte a call, every marker and length field is split between calls. With 1 MiB the
    // piece no longer sets the limit; the reader's capacity or the remaining bytes do.
    for (const size_t piece : {size_t(1), size_t(100), size_t(1) << 20}) {
      JpegReader pulled;
      ASSERT_TRUE(pulled.open(piecesOf(bytes, piece)));
      const Decoded got = decodeAll(pulled, JpegReader::Output::Rgb);
      EXPECT_TRUE(got.finished) << piece;
      EXPECT_EQ(got.pixels, expected.pixels) << "progressive " << progressive << ", pieces of " << piece;
    }
  }
  fs::remove(path);

  // Sources that give nothing, throw, or claim more than they were given room for.
  const JpegReader::Source broken[] = {
      [](uint8_t*, size_t) -> size_t { return 0; },
      [](uint8_t*, size_t) -> size_t { throw std::runtime_error("read failed"); },
      [](uint8_t*, size_t capacity) { return capacity + 1; },
  };
  // Opening succeeds because the trouble only shows once bytes are pulled, so readHeader is where
  // it has to surface. The exception must arrive as an Error with a message and not pass through
  // the reader to the caller.
  for (const JpegReader::Source& source : broken) {
    JpegReader reader;
    ASSERT_TRUE(reader.open(source));
    EXPECT_EQ(reader.readHeader(), JpegReader::Header::Error);
    EXPECT_FALSE(reader.error().empty());
  }
  JpegReader none;
  // A source with no function in it can be told apart without a read, so open itself refuses it.
  EXPECT_FALSE(none.open(JpegReader::Source{}));
}

TEST(JpegReader, ScalingTakesTheNextEighthAtOrAboveTheAskedScale) {
  const fx::Rgb colour = {200, 90, 40};
  const std::string bytes = fx::jpeg(800, 600, {}, fx::flat(colour));
  struct Case {
    uint32_t num, denom, width, height;
  };
  // Scales are counted in eighths and rounded up. 100/600 is 1.33 eighths, so 2/8 is used and
  // 800x600 becomes 200x150; 1/9 is below one eighth and becomes 1/8. 3/2 is exactly 12/8, while
  // 5/1 stops at the largest scale, 16/8.
  const Case cases[] = {
      {1, 1, 800, 600},   {1, 8, 100, 75},    {1, 9, 100, 75},     {100, 600, 200, 150},
      {240, 480, 400, 300}, {3, 2, 1200, 900}, {5, 1, 1600, 1200},
  };
  for (const Case& c : cases) {
    JpegReader reader;
    ASSERT_TRUE(reader.open(piecesOf(bytes, 4096)));
    const Decoded d = decodeAll(reader, JpegReader::Output::Rgb, c.num, c.denom);
    const std::string name = std::to_string(c.num) + "/" + std::to_string(c.denom);
    ASSERT_TRUE(d.finished) << name;
    EXPECT_EQ(d.width, c.width) << name;
    EXPECT_EQ(d.height, c.height) << name;
    // A flat picture stays flat at every scale.
    for (size_t i = 0; i < d.pixels.size(); ++i) ASSERT_NEAR(d.pixels[i], colour[i % 3], 3) << name << " at " << i;
  }

  JpegReader reader;
  ASSERT_TRUE(reader.open(piecesOf(bytes, 4096)));
  EXPECT_FALSE(reader.setScale(1, 2));  // before the header
  ASSERT_EQ(reader.readHeader(), JpegReader::Header::Ok);
  // A zero on either side is refused, and the refusal leaves the reader usable: start still
  // succeeds below.
  EXPECT_FALSE(reader.setScale(0, 2));
  EXPECT_FALSE(reader.setScale(1, 0));
  ASSERT_TRUE(reader.start(JpegReader::Output::Rgb));
  EXPECT_FALSE(reader.setScale(1, 2));  // after the start
}

TEST(JpegReader, StoredOutputKeepsThePhotosOwnComponents) {
  fx::JpegOptions grey;
  grey.grey = true;
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t components;
  };
  const Case cases[] = {
      {"grey", fx::jpeg(33, 17, grey), 1},
      {"rgb", fx::jpeg(33, 17), 3},
      {"cmyk", cmykJpeg(33, 17), 4},
  };
  for (const Case& c : cases) {
    const Decoded stored = decodeBytes(c.bytes, JpegReader::Output::Stored);
    ASSERT_TRUE(stored.finished) << c.name;
    EXPECT_EQ(stored.components, c.components) << c.name;
    // Byte for byte what libjpeg itself hands out in the photo's colour space.
    const fx::JpegDecoding reference = fx::decodeJpegQuietly(c.bytes);
    ASSERT_TRUE(reference.ok) << c.name;
    // The reader's component count is checked against libjpeg's as well as the table's, so equal
    // pixel bytes cannot hide a different layout.
    EXPECT_EQ(int(stored.components), reference.components) << c.name;
    EXPECT_EQ(stored.pixels, reference.pixels) << c.name;
    // Asked for colour, every photo comes out as three bytes a pixel.
    EXPECT_EQ(decodeBytes(c.bytes, JpegReader::Output::Rgb).components, 3u) << c.name;
  }
  // Grey asked for as RGB must repeat its one value in all three bytes of a pixel.
  const Decoded expanded = decodeBytes(cases[0].bytes, JpegReader::Output::Rgb);
  for (size_t i = 0; i < expanded.pixels.size(); i += 3) {
    ASSERT_EQ(expanded.pixels[i], expanded.pixels[i + 1]);
    ASSERT_EQ(expanded.pixels[i], expanded.pixels[i + 2]);
  }
}

TEST(JpegReader, TheMemoryCapRefusesWhatNeedsMore) {
  fx::JpegOptions progressive;
  progressive.progressive = true;
  // A progressive photo holds all its coefficients (some 12 MB here); a
  // sequential one only a band of rows.
  const std::string whole = fx::jpeg(2000, 2000, progressive, fx::flat({10, 20, 30}));
  const std::string banded = fx::jpeg(2000, 2000, {}, fx::flat({10, 20, 30}));
  // The cap is 2 MiB, while the decoded RGB picture takes 12,000,000 bytes. That buffer is the
  // test's own and does not count, or the sequential photo could not pass under the same cap.
  const JpegReadOptions capped{.maxMemory = 2L << 20};
  EXPECT_FALSE(decodeBytes(whole, JpegReader::Output::Rgb, capped).rowsRead);
  // The same bytes decode without the cap, which shows that the refusal above came from the cap
  // and not from the photo.
  EXPECT_TRUE(decodeBytes(whole, JpegReader::Output::Rgb).finished);
  EXPECT_TRUE(decodeBytes(banded, JpegReader::Output::Rgb, capped).finished);
}

TEST(JpegReader, AFileCutShortFailsOrIsFinishedAsAsked) {
  fx::JpegOptions progressive;
  progressive.progressive = true;
  for (const std::string& whole : {fx::jpeg(160, 120), fx::jpeg(160, 120, progressive)}) {
    // Half of the file keeps the header and loses image data, so the failure comes while rows are
    // read. The string is declared before the reader that pulls from it.
    const std::string cut = whole.substr(0, whole.size() / 2);
    JpegReader strict;
    ASSERT_TRUE(strict.open(piecesOf(cut, 4096)));
    EXPECT_FALSE(decodeAll(strict, JpegReader::Output::Rgb).rowsRead);
    // truncated() lets a caller tell a file that ended early from other failures, which is why
    // this case keeps its own reader instead of using decodeBytes.
    EXPECT_TRUE(strict.truncated());

    // Finished as libjpeg finishes it on its own.
    const Decoded finished = decodeBytes(cut, JpegReader::Output::Stored, {.finishCutShort = true});
    EXPECT_TRUE(finished.finished);
    const fx::JpegDecoding reference = fx::decodeJpegQuietly(cut);
    ASSERT_TRUE(reference.ok);
    EXPECT_EQ(finished.pixels, reference.pixels);
  }
}

TEST(JpegReader, FinishingFindsDamageAfterTheLastRow) {
  const std::string whole = fx::jpeg(64, 48);
  // The end marker is the last two bytes of a JPEG; with it gone, each case can put something
  // between the image data and a new end marker.
  const std::string body = whole.substr(0, whole.size() - 2);  // without its end marker
  struct Case {
    const char* name;
    std::string bytes;
    bool finishes;
  };
  // All three cases give every row, so only finish can tell them apart. The stray bytes hold no
  // 0xFF and so cannot begin a marker, and they are skipped. The last literal needs its length of
  // 15 spelled out, as its zero bytes would otherwise end the string early.
  const Case cases[] = {
      {"whole", whole, true},
      {"stray bytes before the end", body + std::string(300, 'q') + "\xFF\xD9", true},
      {"a second frame header", body + std::string("\xFF\xC0\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00\xFF\xD9", 15),
       false},
  };
  for (const Case& c : cases) {
    const Decoded d = decodeBytes(c.bytes, JpegReader::Output::Rgb);
    EXPECT_TRUE(d.rowsRead) << c.name;
    EXPECT_EQ(d.finished, c.finishes) << c.name;
  }
}
