/*
 * Checks the decoding of scrambled JPEG files to memory and to disk with inputs built on the spot:
 * a JPEG is generated, scrambled, written to a temporary folder and decoded again. The decoder's
 * limit picks between two outcomes: the JPEG bytes come back unchanged, or the image is shrunk by
 * eighths and encoded anew. The later tests cover unusable or shortened input and what a failure
 * leaves in the output vector or folder.
 */
#include "workshelf/works/images/QbjpegDecoder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "TempDir.h"
#include "workshelf/tests/fixtures/ImageFixtures.h"
#include "workshelf/works/images/Descramble.h"

using namespace orvane::workshelf;

namespace {
std::string asString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
}  // namespace

TEST(Descramble, IsPositionalAcrossBlocks) {
  std::string plain(3000, '\0');
  // Multiplying by 31 gives neighbouring bytes different values, so a byte decoded at the wrong
  // offset shows up.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 31);
  const std::string scrambled = fixtures::scramble(plain);
  // XOR with the plain text yields the key byte; equal results seven bytes apart show a key that
  // repeats every 7 bytes.
  EXPECT_EQ(scrambled[0] ^ plain[0], scrambled[7] ^ plain[7]);
  // The key does not restart at byte 1024: 1024 % 7 is 2, so bytes 1024 and 2 share a key byte.
  EXPECT_EQ(scrambled[1024] ^ plain[1024], scrambled[1024 % 7] ^ plain[1024 % 7]);
  std::istringstream in(scrambled);
  std::vector<uint8_t> out;
  descrambleStreamToVector(in, out);
  EXPECT_EQ(asString(out), plain);
  // Starting in the middle of the key.
  uint8_t part[5];
  // The last argument is the position in the stream, and whole key lengths drop out of it: 31 and
  // 10 both leave 3 modulo 7.
  descrambleBytes(reinterpret_cast<const uint8_t*>(scrambled.data()) + 10, 5, part, 10 + 7 * 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(part), 5), plain.substr(10, 5));
}

TEST(QbjpegDecoder, ScalesOnlyWhatExceedsTheLimit) {
  TempDir dir;
  const std::string big = fixtures::makeJpeg(4000, 3000);
  const std::string tall = fixtures::makeJpeg(1080, 1920);
  fixtures::writeFile(dir.str("big.qbjpeg"), fixtures::scramble(big));
  fixtures::writeFile(dir.str("tall.qbjpeg"), fixtures::scramble(tall));
  struct Row {
    const char* file;
    int32_t limit;
    bool reencoded;
    int width, height;
  };
  // The limit applies to the shorter side, and the result is the smallest number of eighths that
  // keeps that side at or above it. A side of 3000 at limit 1080 gives 3/8, so 1500 x 1125,
  // because 2/8 would leave 750. The 1080 x 1920 image stays as it is at limit 1080, and a limit
  // of zero or below turns scaling off.
  const Row rows[] = {
      {"big.qbjpeg", 1080, true, 1500, 1125},
      {"big.qbjpeg", 3000, false, 4000, 3000},
      {"big.qbjpeg", 0, false, 4000, 3000},
      {"big.qbjpeg", INT32_MIN, false, 4000, 3000},
      {"tall.qbjpeg", 1080, false, 1080, 1920},
      {"tall.qbjpeg", 100, true, 135, 240},
  };
  for (const Row& r : rows) {
    QbjpegDecoder decoder;
    decoder.limit = r.limit;
    std::vector<uint8_t> out;
    ASSERT_TRUE(decoder.decodeToMemory(dir.str(r.file), out)) << r.file << " " << r.limit;
    const fixtures::JpegInfo info = fixtures::readJpeg(asString(out));
    EXPECT_TRUE(info.ok);
    EXPECT_EQ(info.width, r.width) << r.file << " " << r.limit;
    EXPECT_EQ(info.height, r.height) << r.file << " " << r.limit;
    if (!r.reencoded) {
      EXPECT_EQ(asString(out), std::string(r.file)[0] == 'b' ? big : tall);
    }

    const std::string outPath = dir.str("out.jpg");
    ASSERT_TRUE(decoder.decodeToFile(dir.str(r.file), outPath));
    EXPECT_EQ(fixtures::readFile(outPath), asString(out));
  }
}

TEST(QbjpegDecoder, GreyAndProgressiveImagesScale) {
  TempDir dir;
  fixtures::writeFile(dir.str("g.qbjpeg"), fixtures::scramble(fixtures::makeJpeg(640, 480, 1)));
  fixtures::writeFile(dir.str("p.qbjpeg"), fixtures::scramble(fixtures::makeJpeg(640, 480, 3, true)));
  QbjpegDecoder decoder;
  // Half of 480 is exactly 240, so the scaled side may equal the limit.
  decoder.limit = 240;
  for (const char* name : {"g.qbjpeg", "p.qbjpeg"}) {
    std::vector<uint8_t> out;
    ASSERT_TRUE(decoder.decodeToMemory(dir.str(name), out)) << name;
    const auto info = fixtures::readJpeg(asString(out));
    EXPECT_EQ(info.width, 320) << name;
    EXPECT_EQ(info.components, name[0] == 'g' ? 1 : 3);
  }
}

TEST(QbjpegDecoder, BrokenInputsFailCleanlyOrFinishEarly) {
  TempDir dir;
  const std::string jpeg = fixtures::makeJpeg(800, 600);
  QbjpegDecoder decoder;
  decoder.limit = 100;
  // Filled beforehand so that the checks below prove a failed decode empties the vector.
  std::vector<uint8_t> out{1, 2, 3};

  fixtures::writeFile(dir.str("empty.qbjpeg"), "");
  EXPECT_FALSE(decoder.decodeToMemory(dir.str("empty.qbjpeg"), out));
  EXPECT_TRUE(out.empty());

  fixtures::writeFile(dir.str("noise.qbjpeg"), std::string(5000, 'z'));
  EXPECT_FALSE(decoder.decodeToMemory(dir.str("noise.qbjpeg"), out));
  EXPECT_TRUE(out.empty());

  EXPECT_FALSE(decoder.decodeToMemory(dir.str("missing.qbjpeg"), out));
  // Not a file: a folder's end lies near 2^63, and a FIFO would hold the open.
  std::filesystem::create_directories(dir.path() / "folder.qbjpeg");
  makeFifo(dir.path() / "fifo.qbjpeg");
  // Limit 0 asks for the unchanged bytes and 100 for scaling; both ways must refuse what is not a
  // regular file.
  for (const int32_t limit : {0, 100}) {
    decoder.limit = limit;
    for (const char* name : {"folder.qbjpeg", "fifo.qbjpeg"}) {
      EXPECT_FALSE(decoder.decodeToMemory(dir.str(name), out)) << name;
      EXPECT_FALSE(decoder.decodeToFile(dir.str(name), dir.str("out.jpg"))) << name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.str("out.jpg")));
  decoder.limit = 100;

  // Cut in the middle of the scan: finished with the fake end of image.
  fixtures::writeFile(dir.str("cut.qbjpeg"), fixtures::scramble(jpeg.substr(0, jpeg.size() / 2)));
  ASSERT_TRUE(decoder.decodeToMemory(dir.str("cut.qbjpeg"), out));
  EXPECT_EQ(fixtures::readJpeg(asString(out)).width, 200);  // 2/8 of 800
  // Cut inside the header.
  fixtures::writeFile(dir.str("head.qbjpeg"), fixtures::scramble(jpeg.substr(0, 100)));
  EXPECT_FALSE(decoder.decodeToMemory(dir.str("head.qbjpeg"), out));
}

TEST(QbjpegDecoder, AFailedFileDecodingKeepsTheOldOutput) {
  TempDir dir;
  fixtures::writeFile(dir.str("noise.qbjpeg"), std::string(5000, 'z'));
  fixtures::writeFile(dir.str("out.jpg"), "old");
  QbjpegDecoder decoder;
  decoder.limit = 100;
  EXPECT_FALSE(decoder.decodeToFile(dir.str("noise.qbjpeg"), dir.str("out.jpg")));
  EXPECT_EQ(fixtures::readFile(dir.str("out.jpg")), "old");
  EXPECT_FALSE(decoder.decodeToFile(dir.str("missing.qbjpeg"), dir.str("new.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir.str("new.jpg")));
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // The two entries are noise.qbjpeg and the old out.jpg.
  EXPECT_EQ(entries, 2u);  // no temporary file left behind
  // An output folder that does not exist.
  EXPECT_FALSE(decoder.decodeToFile(dir.str("noise.qbjpeg"), dir.str("no/such/out.jpg")));
}
