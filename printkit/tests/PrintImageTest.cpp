/*
 * Checks PrintImage on small generated pictures: which decoder it picks, the sizes it reads, the
 * data URLs it makes and the bitmaps it writes. The layout tests go through bitmap(), which hands
 * rows to CreateBitmap on an open OutputFile, commits and reads the file back, so they can compare
 * exact bytes. The refusal and write failure tests drive OutputFile themselves and then look for
 * files left behind. Each test works in a temporary folder of its own.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "ImagingFixtures.h"
#include "SdkTestSupport.h"
#include "printkit/images/OutputFile.h"
#include "printkit/images/PrintImage.h"

namespace fx = imagingfixtures;
using namespace orvane::sdk::rendering::images;

namespace {

// Each char passes through uint8_t first, since a signed char of 0xff would otherwise spread ones
// over the higher bytes. The caller must leave four bytes from `at` on.
uint32_t le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// Writes rows (R, G, B unless told B, G, R) through CreateBitmap into a committed file
// and answers its bytes.
std::string bitmap(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                   bool bgr = false) {
  OutputFile out(path);
  EXPECT_TRUE(out.open());
  std::vector<const uint8_t*> rows;
  // The rows are packed without padding and point into `pixels`, which must hold width * height *
  // 3 bytes.
  for (uint32_t y = 0; y < height; ++y) rows.push_back(pixels.data() + size_t(y) * width * 3);
  EXPECT_EQ(PrintImage::CreateBitmap(rows.data(), out, width, height, 0, height, bgr), 0);
  EXPECT_EQ(out.commit(), 0);
  return sdktest::readFile(path);
}

}  // namespace

TEST(PrintImage, DecoderChoiceFollowsColoursAndName) {
  sdktest::TempDir dir;
  fx::JpegOptions adobe;
  adobe.icc = fx::adobeRgbProfileV2();
  fx::JpegOptions srgb;
  srgb.icc = fx::srgbProfileV2();
  struct Case {
    const char* name;
    std::string bytes;
    int32_t choice;
  };
  // The name rules out the codecs only for a JPEG extension, in either case, with colours that
  // count as sRGB. Contents do not overrule it: a PNG named .jpg still gets libjpeg, while a JPEG
  // with the Adobe RGB profile goes to the system codecs.
  const std::vector<Case> cases = {
      {"photo.JPG", fx::jpeg(8, 8), PrintImage::kLibjpeg},
      {"profiled.jpg", fx::jpeg(8, 8, srgb), PrintImage::kLibjpeg},
      {"photo.jpeg", fx::jpeg(8, 8, adobe), PrintImage::kSystemCodecs},
      {"photo.png", fx::png(8, 8), PrintImage::kSystemCodecs},
      {"png-named.jpg", fx::png(8, 8), PrintImage::kLibjpeg},
      {"a.b.c.png", fx::jpeg(8, 8), PrintImage::kSystemCodecs},
      {"noextension", fx::jpeg(8, 8), PrintImage::kSystemCodecs},
  };
  for (const Case& c : cases) {
    fx::writeFile(dir / c.name, c.bytes);
    // A fresh object for each case, because a choice once made sticks to the object.
    PrintImage image;
    EXPECT_EQ(image.IsSystemImage(dir / c.name), c.choice) << c.name;
  }
  // A file the codecs cannot open keeps the sRGB answer; a name decides then.
  PrintImage missing;
  EXPECT_EQ(missing.IsSystemImage(dir / "missing.jpg"), PrintImage::kLibjpeg);
  EXPECT_TRUE(missing.isSRGB());
  // A choice made before is kept.
  PrintImage chosen;
  chosen.setDecoderChoice(PrintImage::kLibjpeg);
  EXPECT_EQ(chosen.IsSystemImage(dir / "photo.png"), PrintImage::kLibjpeg);

  // A dot in a folder's name starts no extension, and baseOf takes off the last extension only.
  EXPECT_EQ(PrintImage::extensionOf("/a.b/photo"), "");
  EXPECT_EQ(PrintImage::baseOf("/a.b/photo.x.jpg"), "/a.b/photo.x");
}

TEST(PrintImage, ImageSizesThroughEitherDecoder) {
  sdktest::TempDir dir;
  fx::writeFile(dir / "photo.jpg", fx::jpeg(37, 21));
  fx::writeFile(dir / "photo.png", fx::png(5, 9));
  fx::writeFile(dir / "png-named.jpg", fx::png(5, 9));
  // Sixteen lines of 48 bytes need 768 bytes of pixels, so 100 bytes cut the picture short
  // whatever its header says.
  fx::writeFile(dir / "cut.bmp", fx::bmp(16, 16, 24, false).substr(0, 100));
  for (const auto& [name, w, h] : {std::tuple{"photo.jpg", 37u, 21u}, std::tuple{"photo.png", 5u, 9u}}) {
    PrintImage image;
    uint32_t width = 0, height = 0;
    uint64_t size = 0;
    EXPECT_EQ(image.GetImageSize(dir / name, width, height, size), 0) << name;
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    EXPECT_EQ(size, sdktest::readFile(dir / name).size());
  }
  // The PNG fails here although it is whole: its name sends it to libjpeg, which cannot read it.
  for (const char* name : {"png-named.jpg", "cut.bmp", "missing.jpg"}) {
    PrintImage image;
    uint32_t width = 0, height = 0;
    uint64_t size = 0;
    EXPECT_EQ(image.GetImageSize(dir / name, width, height, size), 2011) << name;
  }
  EXPECT_EQ(PrintImage::GetFileSize(dir / "missing.jpg"), 0u);
}

TEST(PrintImage, DataUrlsOfFiles) {
  sdktest::TempDir dir;
  PrintImage image;
  // Three, two and one bytes cover the base64 endings with no, one and two padding signs.
  for (const auto& [bytes, base64] : {std::pair{"abc", "YWJj"}, std::pair{"ab", "YWI="}, std::pair{"a", "YQ=="}}) {
    sdktest::writeFile(dir / "preview.jpg", bytes);
    std::string out;
    EXPECT_TRUE(image.ConvertToBase64Data(dir / "preview.jpg", out));
    EXPECT_EQ(out, std::string("data:image/jpeg;base64,") + base64);
  }
  sdktest::writeFile(dir / "empty.jpg", "");
  // Filled beforehand to show that a failed call leaves the caller's string alone.
  std::string out = "kept";
  EXPECT_FALSE(image.ConvertToBase64Data(dir / "empty.jpg", out));
  EXPECT_FALSE(image.ConvertToBase64Data(dir / "missing.jpg", out));
  EXPECT_EQ(out, "kept");
}

TEST(PrintImage, BitmapsAreTopDownWithPaddedLines) {
  sdktest::TempDir dir;
  const std::string red = bitmap(dir / "red.bmp", 1, 1, {255, 0, 0});
  // 54 bytes of headers and one line: 3 bytes of pixel padded to 4.
  ASSERT_EQ(red.size(), 58u);
  EXPECT_EQ(red.substr(0, 2), "BM");
  EXPECT_EQ(le32(red, 2), 58u);
  EXPECT_EQ(le32(red, 10), 54u);
  EXPECT_EQ(le32(red, 14), 40u);
  EXPECT_EQ(le32(red, 18), 1u);
  // A negative height is how a BMP says that its first line is the top one.
  EXPECT_EQ(int32_t(le32(red, 22)), -1);
  // Two 16-bit fields read as one: 1 plane in the low half, 24 bits per pixel in the high half.
  EXPECT_EQ(le32(red, 26), 1u | 24u << 16);
  EXPECT_EQ(le32(red, 34), 4u);
  // Red is stored last, as blue, green, red. The explicit length keeps the zero bytes, at which a
  // plain literal would end.
  EXPECT_EQ(red.substr(54), std::string("\0\0\xff\0", 4));

  std::vector<uint8_t> pixels(3 * 2 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i + 1);
  const std::string three = bitmap(dir / "three.bmp", 3, 2, pixels);
  ASSERT_EQ(three.size(), 54u + 2 * 12);
  EXPECT_EQ(three.substr(54, 12), std::string("\3\2\1\6\5\4\x9\x8\x7\0\0\0", 12));
  EXPECT_EQ(bitmap(dir / "four.bmp", 4, 1, std::vector<uint8_t>(12, 7)).size(), 54u + 12);

  // No line at all, and a picture whose size fields would not hold it.
  for (const auto& [w, h] : {std::pair{0u, 5u}, std::pair{40000u, 40000u}}) {
    OutputFile out(dir / "refused.bmp");
    ASSERT_TRUE(out.open());
    // 40000 * 40000 * 3 is 4.8 billion bytes, above the 4294967295 that a 32-bit size field holds.
    // The null rows show that the refusal comes before a row is read.
    EXPECT_EQ(PrintImage::CreateBitmap(nullptr, out, w, h, 0, 0), PrintImage::kBitmapSizeError) << w;
  }
  EXPECT_FALSE(sdktest::exists(dir / "refused.bmp"));
}

// Rows already in the file's order give the same file, for lines with each amount of
// padding and without.
TEST(PrintImage, BitmapsOfRowsInEitherOrderAreTheSame) {
  sdktest::TempDir dir;
  for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{2u, 3u}, std::pair{3u, 2u}, std::pair{4u, 3u},
                             std::pair{5u, 1u}, std::pair{9u, 2u}}) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3), bgr(rgb.size());
    // The step of 37 makes all bytes of these small pictures differ, so a swapped channel or a
    // shifted line shows.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37 + 11);
    for (size_t i = 0; i < rgb.size(); i += 3) bgr[i] = rgb[i + 2], bgr[i + 1] = rgb[i + 1], bgr[i + 2] = rgb[i];
    EXPECT_EQ(bitmap(dir / "bgr.bmp", w, h, bgr, true), bitmap(dir / "rgb.bmp", w, h, rgb)) << w << "x" << h;
  }
}

TEST(PrintImage, AFailedBitmapWriteIsReportedAndLeavesNoFile) {
  sdktest::TempDir dir;
  // By default the signal for passing the file limit ends the process; ignored, it lets the write
  // fail with an error instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // 65536 bytes against a bitmap of 54 + 300000. Only the soft limit goes down, so it can be
  // raised again afterwards.
  small.rlim_cur = 1 << 16;
  const uint32_t width = 1000, height = 100;
  std::vector<uint8_t> row(width * 3, 9);
  std::vector<const uint8_t*> rows(height, row.data());
  int32_t written = -1, committed = -1;
  {
    // The block ends the OutputFile's life before the folder is checked for leftovers.
    OutputFile out(dir / "big.bmp");
    ASSERT_TRUE(out.open());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so nothing that could leave the test early may stand
    // between setting and restoring it.
    written = PrintImage::CreateBitmap(rows.data(), out, width, height, 0, height);
    committed = out.commit();
    setrlimit(RLIMIT_FSIZE, &old);
  }
  // The file limit reports like any failed write other than a full disk.
  EXPECT_TRUE(written == 2021 || committed == 2021) << written << " " << committed;
  EXPECT_TRUE(sdktest::fs::is_empty(dir.path()));
}
