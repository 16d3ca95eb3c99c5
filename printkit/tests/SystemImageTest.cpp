/*
 * Exercises the ICC profile scan by itself, then SystemImage on JPEG and PNG bytes that the
 * fixtures build. Each picture is written to a temporary folder, opened by its path and read back
 * through GetImageLine. The pixels are then compared with the same picture obtained another way: a
 * plain decode, the source pattern, or the fixtures' own conversion to sRGB. Pixels that need no
 * conversion must match exactly, while converted ones may be one level off in a channel. The last
 * two tests cover scaled PNG copies and the answers for unreadable files and rectangles.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ImagingFixtures.h"
#include "SdkTestSupport.h"
#include "printkit/images/ProfileDescription.h"
#include "printkit/images/SystemImage.h"

namespace fx = imagingfixtures;
using namespace orvane::sdk::rendering::images;

namespace {

// The whole picture through GetImageLine, in two rectangles.
std::vector<uint8_t> readAll(SystemImage& image) {
  const uint32_t w = image.width(), h = image.height();
  std::vector<uint8_t> pixels(size_t(w) * h * 3);
  std::vector<uint8_t*> rows;
  // The row pointers lead into `pixels`, which must not be resized after this; rows are packed at
  // three bytes a pixel without padding.
  for (uint32_t y = 0; y < h; ++y) rows.push_back(pixels.data() + size_t(y) * w * 3);
  // The split rounds down, so 5 rows are read as 2 and 3, and a picture of one row asks for 0 rows
  // first, which must also succeed.
  const uint32_t half = h / 2;
  EXPECT_EQ(image.GetImageLine(rows.data(), 0, 0, w, half), 0);
  // The row list is moved on together with y: the first pointer handed in receives row `half`, not
  // row 0.
  EXPECT_EQ(image.GetImageLine(rows.data() + half, 0, half, w, h - half), 0);
  return pixels;
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // 999 is more than two bytes can differ (255), so buffers of different sizes fail whatever
  // tolerance the caller allows.
  if (a.size() != b.size()) return 999;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

}  // namespace

TEST(ProfileDescription, AnswersFromTheDescriptionAndNeverReadsPastTheEnd) {
  struct Case {
    const char* name;
    std::vector<uint8_t> profile;
    ProfileAnswer answer;
  };
  // The last two cases sit on either side of the smallest readable profile, a 128-byte header plus
  // a 4-byte tag count: 131 bytes are too short, while 132 zero bytes hold a count of 0 and so
  // simply give no answer.
  const std::vector<Case> cases = {
      {"sRGB v2", fx::srgbProfileV2(), ProfileAnswer::Srgb},
      {"Adobe RGB v2", fx::adobeRgbProfileV2(), ProfileAnswer::AdobeRgb},
      {"Display P3 v2", fx::displayP3ProfileV2(), ProfileAnswer::DisplayP3},
      {"v4 multi-language", fx::wideGamutProfileV4(), ProfileAnswer::None},
      {"tag table past the end", fx::profileWithTagTablePastEnd(), ProfileAnswer::LengthError},
      {"description count past the end", fx::profileWithDescriptionCountPastEnd(), ProfileAnswer::LengthError},
      {"131 bytes", std::vector<uint8_t>(131, 0), ProfileAnswer::LengthError},
      {"header only", std::vector<uint8_t>(132, 0), ProfileAnswer::None},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    // The callback collects the description texts the scan meets; they are compared only for the
    // sRGB profile, which must yield exactly one.
    EXPECT_EQ(scanProfileDescriptions(c.profile.data(), c.profile.size(),
                                      [&](const std::string& text) { seen.push_back(text); }),
              c.answer)
        << c.name;
    if (c.answer == ProfileAnswer::Srgb) {
      EXPECT_EQ(seen, std::vector<std::string>{"sRGB IEC61966-2.1"});
    }
  }
  // Every cut of a good profile, each in a heap block of exactly its size.
  const auto whole = fx::srgbProfileV2();
  for (size_t size = 0; size <= whole.size(); ++size) {
    // An exact-size block lets a memory checker notice a read even one byte past the cut, which
    // spare vector capacity could hide.
    std::unique_ptr<uint8_t[]> cut(new uint8_t[size == 0 ? 1 : size]);
    std::copy(whole.begin(), whole.begin() + size, cut.get());
    const ProfileAnswer answer = scanProfileDescriptions(cut.get(), size);
    // A cut may remove only bytes that the answer does not depend on, so Srgb is allowed beside
    // LengthError; None or another colour space is not.
    EXPECT_TRUE(answer == ProfileAnswer::LengthError || answer == ProfileAnswer::Srgb) << size;
  }
}

TEST(SystemImage, PhotosComeOutInSrgb) {
  sdktest::TempDir dir;
  const auto adobe = fx::adobeRgbProfileV2();
  const auto p3 = fx::displayP3ProfileV2();
  const auto v4 = fx::wideGamutProfileV4();
  auto withProfile = [](std::vector<uint8_t> icc) {
    fx::JpegOptions o;
    o.icc = std::move(icc);
    o.iccChunk = 1000;
    return o;
  };
  // No profile is embedded here, so the Exif value alone decides: 1 must leave the pixels as they
  // are, 2 must give the same result as an Adobe RGB profile.
  auto withExif = [](uint16_t value) {
    fx::JpegOptions o;
    o.exifColorSpace = value;
    return o;
  };
  fx::PngOptions adobePng;
  adobePng.icc = adobe;
  const fx::Pattern green = fx::flat({0, 255, 0});
  // Unchanged asks for equality with the plain decode and Converted for a match with toSrgb within
  // one level. Decoded compares no pixels, so only the return codes checked in readAll count.
  enum class Expect { Unchanged, Converted, Decoded };
  struct Case {
    const char* name;
    std::string bytes;
    // The expected isSRGB answer is kept apart from `expect` because they can disagree:
    // tag-table.jpg is not reported as sRGB, yet its pixels stay unchanged.
    bool srgb;
    Expect expect;
    std::vector<uint8_t> profile;  // what Converted is compared against
  };
  const std::vector<Case> cases = {
      {"plain.jpg", fx::jpeg(24, 16), true, Expect::Unchanged, {}},
      {"srgb-v2.jpg", fx::jpeg(24, 16, withProfile(fx::srgbProfileV2())), true, Expect::Unchanged, {}},
      {"exif1.jpg", fx::jpeg(24, 16, withExif(1)), true, Expect::Unchanged, {}},
      {"plain.png", fx::png(24, 16), true, Expect::Unchanged, {}},
      {"adobe-v2.jpg", fx::jpeg(24, 16, withProfile(adobe)), false, Expect::Converted, adobe},
      {"adobe-green.jpg", fx::jpeg(8, 8, withProfile(adobe), green), false, Expect::Converted, adobe},
      {"display-p3.jpg", fx::jpeg(24, 16, withProfile(p3)), false, Expect::Converted, p3},
      {"wide-v4.jpg", fx::jpeg(24, 16, withProfile(v4)), false, Expect::Converted, v4},
      {"exif2.jpg", fx::jpeg(24, 16, withExif(2)), false, Expect::Converted, adobe},
      {"adobe.png", fx::png(24, 16, adobePng), false, Expect::Converted, adobe},
      // A profile that cannot be read gives no answer; its pixels still come out.
      {"tag-table.jpg", fx::jpeg(24, 16, withProfile(fx::profileWithTagTablePastEnd())), false, Expect::Unchanged, {}},
      {"desc-count.jpg", fx::jpeg(24, 16, withProfile(fx::profileWithDescriptionCountPastEnd())), false,
       Expect::Decoded, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    fx::writeFile(path, c.bytes);
    SystemImage image(path);
    ASSERT_TRUE(image.isOpen());
    EXPECT_EQ(image.isSRGB(), c.srgb);
    const auto pixels = readAll(image);
    // The same pixels without colour handling.
    std::vector<uint8_t> plain;
    // PNG is lossless, so the expected pixels come straight from the pattern; this holds only
    // while each PNG case is 24 x 16 with the default pattern. JPEG loses detail, so its bytes
    // have to be decoded again for comparison.
    if (std::string(c.name).ends_with(".png")) {
      for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 24; ++x) {
          const auto px = fx::gradient(x, y, 24, 16);
          plain.insert(plain.end(), px.begin(), px.end());
        }
    } else {
      uint32_t w, h;
      plain = fx::decodeJpeg(c.bytes, w, h);
    }
    if (c.expect == Expect::Unchanged) {
      EXPECT_EQ(pixels, plain);
    } else if (c.expect == Expect::Converted) {
      // One level of slack absorbs rounding differences between the two conversions.
      EXPECT_LE(largestDifference(pixels, fx::toSrgb(c.profile, plain)), 1);
    }
  }
}

TEST(SystemImage, PngCopiesAreScaledAndInSrgb) {
  sdktest::TempDir dir;
  fx::PngOptions adobePng;
  adobePng.icc = fx::adobeRgbProfileV2();
  const std::string source = dir / "adobe.png";
  fx::writeFile(source, fx::png(24, 16, adobePng, fx::flat({0, 255, 0})));
  // A flat colour stays the same under scaling, so one converted pixel serves as the expected
  // value for each size without knowing how the scaler filters.
  const auto expected = fx::toSrgb(adobePng.icc, {0, 255, 0});

  // The same size, a reduction that changes the proportions, a single pixel and an enlargement.
  // The widths must differ because they name the copies.
  for (const auto& [w, h] : {std::pair{24u, 16u}, std::pair{7u, 5u}, std::pair{1u, 1u}, std::pair{50u, 40u}}) {
    const std::string copy = dir / ("copy-" + std::to_string(w) + ".png");
    SystemImage image(source);
    ASSERT_EQ(image.resizeToPNG(copy, w, h), 0);
    SystemImage back(copy);
    ASSERT_TRUE(back.isOpen());
    EXPECT_EQ(back.width(), w);
    EXPECT_EQ(back.height(), h);
    EXPECT_TRUE(back.isSRGB());
    const auto pixels = readAll(back);
    for (size_t i = 0; i < pixels.size(); i += 3)
      ASSERT_LE(largestDifference({pixels[i], pixels[i + 1], pixels[i + 2]}, expected), 1) << w << " " << i;
  }
  SystemImage image(source);
  // A zero width counts as success but writes no file, so a result of 0 does not prove that a copy
  // exists.
  EXPECT_EQ(image.resizeToPNG(dir / "none.png", 0, 16), 0);
  EXPECT_FALSE(sdktest::exists(dir / "none.png"));
  EXPECT_NE(image.resizeToPNG(dir / "no/such/folder.png", 3, 3), 0);
}

TEST(SystemImage, FilesTheCodecsCannotOpenAreNotOpen) {
  sdktest::TempDir dir;
  const std::string jpeg = fx::jpeg(40, 40);
  for (const auto& [name, bytes] : {std::pair{"text.jpg", std::string("not a picture")},
                                    std::pair{"empty.png", std::string()},
                                    std::pair{"header.jpg", jpeg.substr(0, 60)}}) {
    fx::writeFile(dir / name, bytes);
    SystemImage image(dir / name);
    EXPECT_FALSE(image.isOpen()) << name;
  }
  SystemImage missing(dir / "missing.jpg");
  EXPECT_FALSE(missing.isOpen());
  // Rows past the cut of a damaged file cannot be read (2011); a rectangle
  // outside the picture fails (2021).
  const std::string tall = fx::jpeg(40, 400);
  // Keeping 60 percent of the bytes leaves the header and the upper rows intact, so the file opens
  // and row 0 reads, while row 399 lies beyond the cut.
  fx::writeFile(dir / "cut.jpg", tall.substr(0, tall.size() * 6 / 10));
  SystemImage cut(dir / "cut.jpg");
  ASSERT_TRUE(cut.isOpen());
  std::vector<uint8_t> row(40 * 3);
  uint8_t* rows[1] = {row.data()};
  EXPECT_EQ(cut.GetImageLine(rows, 0, 0, 40, 1), 0);
  EXPECT_EQ(cut.GetImageLine(rows, 0, 399, 40, 1), 2011);
  // Starting at x = 1 with a width of 40 ends at column 41 of a picture 40 wide.
  EXPECT_EQ(cut.GetImageLine(rows, 1, 0, 40, 1), 2021);
  EXPECT_EQ(cut.GetImageLine(rows, 0, 0, 0, 1), 0);
}
