/*
 * Checks image scaling by computing the expected pixels independently and comparing them with what
 * PrintImage writes. A plain bilinear scaler over a whole picture in memory supplies the
 * expectation; it is fed the generated pattern, or the decoded JPEG where compression has changed
 * the pixels. Raw and bitmap output must match byte for byte, previews only on average. The other
 * tests pin row positions, the Adobe RGB conversion and the error codes for unreadable sources and
 * unwritable targets.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ImagingFixtures.h"
#include "SdkTestSupport.h"
#include "printkit/images/PrintImage.h"
#include "printkit/images/RowWindow.h"

namespace fx = imagingfixtures;
using namespace orvane::sdk::rendering::images;

namespace {

// The scaling written out plainly over a whole decoded picture, with the edge
// pixel repeated where a source has only one row or column.
std::vector<uint8_t> reference(const std::vector<uint8_t>& source, uint32_t sw, uint32_t sh, uint32_t ow,
                               uint32_t oh) {
  // Maps output position o to two neighbouring source positions and the fractional point between
  // them. With size 10, out 25 and o 24, s is 24 / 2.5 = 9.6; its whole part is the last index, so
  // s drops to 8.6 and the pair is 8 and 9, weighted 0.4 and 0.6.
  auto at = [](uint32_t o, uint32_t size, uint32_t out, uint32_t& first, uint32_t& second, double& s) {
    // Keep this order of arithmetic: an algebraically equal form such as o * size / out can round
    // differently, and the results are compared exactly.
    s = o / (double(out) / size);
    // The size must be at least 1, since size - 1 is unsigned. For a size of 1, s is below 1 and
    // is clamped to 0, so first and second both become index 0.
    if (uint32_t(std::trunc(s)) >= size - 1) s = std::max(0.0, s - 1);
    first = uint32_t(std::trunc(s));
    second = std::min(first + 1, size - 1);
  };
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < oh; ++y) {
    uint32_t y0, y1;
    double sy;
    at(y, sh, oh, y0, y1, sy);
    for (uint32_t x = 0; x < ow; ++x) {
      uint32_t x0, x1;
      double sx;
      at(x, sw, ow, x0, x1, sx);
      const double l = x0 + 1 - sx, r = sx - x0, t = y0 + 1 - sy, b = sy - y0;
      for (uint32_t c = 0; c < 3; ++c) {
        auto p = [&](uint32_t yy, uint32_t xx) { return source[(size_t(yy) * sw + xx) * 3 + c]; };
        // The conversion to a byte drops the fraction instead of rounding, so a sum of 99.9
        // becomes 99.
        out.push_back(uint8_t((l * t) * p(y0, x0) + (r * t) * p(y0, x1) + (l * b) * p(y1, x0) + (r * b) * p(y1, x1)));
      }
    }
  }
  return out;
}

// Produces the R, G, B bytes that fx::png is expected to hold for the same size, so both must
// follow the same gradient.
std::vector<uint8_t> patternPixels(uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgb;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const auto c = fx::gradient(x, y, w, h);
      rgb.insert(rgb.end(), c.begin(), c.end());
    }
  return rgb;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
  const std::string s = sdktest::readFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The R, G, B rows of a top-down 24-bit BMP.
std::vector<uint8_t> bitmapPixels(const std::string& path, uint32_t w, uint32_t h) {
  const std::string s = sdktest::readFile(path);
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels and a
  // line of 16.
  const size_t line = (w * 3 + 3) / 4 * 4;
  std::vector<uint8_t> rgb;
  // An unexpected file size answers an empty vector, which fails the caller's comparison instead
  // of reading past the end.
  if (s.size() != 54 + line * h) return rgb;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const char* px = s.data() + 54 + y * line + x * 3;
      // BMP stores blue first, so the three bytes are reversed here.
      rgb.insert(rgb.end(), {uint8_t(px[2]), uint8_t(px[1]), uint8_t(px[0])});
    }
  return rgb;
}

}  // namespace

TEST(ImageScaling, RowPositionsOfAPrintImage) {
  // Row 2448 lies at 2448 * 3000 / 2449, about 2998.775, so it blends rows 2998 and 2999 with a
  // weight of about 0.775 on the lower one.
  const ScaleGeometry g(4000, 3000, 3265, 2449);
  const auto last = g.row(2448);
  EXPECT_EQ(last.top, 2998u);
  EXPECT_EQ(last.below, 2999u);
  EXPECT_NEAR(last.belowWeight, 0.77, 0.01);
  const auto first = g.row(0);
  EXPECT_EQ(first.top, 0u);
  EXPECT_EQ(first.topWeight, 1.0);
  // Scaling up pulls the last rows back by one.
  const ScaleGeometry up(10, 10, 25, 25);
  EXPECT_EQ(up.row(24).top, 8u);
}

TEST(ImageScaling, EveryRoadGivesWhatOneWholeWindowWould) {
  sdktest::TempDir dir;
  struct Case {
    uint32_t sw, sh, ow, oh;
  };
  // Sources of 1000, 1001 and 2001 rows cross the window's edge; the small
  // ones have a single row or column.
  const std::vector<Case> cases = {{7, 1000, 5, 1000}, {7, 1001, 13, 2500}, {7, 2001, 5, 1234},
                                   {1, 1, 3, 2},       {1, 5, 4, 7},        {6, 1, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.ow) + "x" +
                 std::to_string(c.oh));
    const std::string png = dir / "source.png";
    fx::writeFile(png, fx::png(c.sw, c.sh));
    const auto expected = reference(patternPixels(c.sw, c.sh), c.sw, c.sh, c.ow, c.oh);
    PrintImage image;
    ASSERT_EQ(image.ShrinkImageSystemToRaw(png, dir / "system.raw", c.ow, c.oh), 0);
    EXPECT_EQ(bytesOf(dir / "system.raw"), expected);
    ASSERT_EQ(image.ShrinkImageSystemToBitmap(png, dir / "system.bmp", c.ow, c.oh), 0);
    EXPECT_EQ(bitmapPixels(dir / "system.bmp", c.ow, c.oh), expected);

    // JPEG is lossy, so the expected pixels for this road start from the decoded file and not from
    // the pattern.
    const std::string jpeg = fx::jpeg(c.sw, c.sh);
    fx::writeFile(dir / "source.jpg", jpeg);
    uint32_t w, h;
    ASSERT_EQ(image.ShrinkImageLibjpegToRaw(dir / "source.jpg", dir / "libjpeg.raw", c.ow, c.oh, false), 0);
    EXPECT_EQ(bytesOf(dir / "libjpeg.raw"), reference(fx::decodeJpeg(jpeg, w, h), c.sw, c.sh, c.ow, c.oh));
  }
}

TEST(ImageScaling, AdobeRgbRowsBecomeSrgb) {
  struct Case {
    std::array<uint8_t, 3> in, out;
  };
  for (const Case& c : {Case{{0, 255, 0}, {0, 255, 0}}, Case{{255, 255, 255}, {255, 255, 255}},
                        Case{{0, 0, 0}, {0, 0, 0}}, Case{{255, 0, 0}, {255, 1, 0}}, Case{{128, 128, 128}, {129, 129, 129}}}) {
    uint8_t out[3];
    const uint8_t* in = c.in.data();
    uint8_t* target = out;
    // The function takes arrays of row pointers, followed by the pixels per row and the number of
    // rows; here one row of one pixel.
    PrintImage::ConvertAdobeRGBToSRGB(&in, &target, 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), std::vector<uint8_t>(c.out.begin(), c.out.end()))
        << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
  }
  // The libjpeg road converts every window before it resamples.
  sdktest::TempDir dir;
  // A height of 1500 rows needs more than one window, so the conversion is also tested across a
  // window's edge.
  const std::string jpeg = fx::jpeg(9, 1500);
  fx::writeFile(dir / "adobe.jpg", jpeg);
  uint32_t w, h;
  auto decoded = fx::decodeJpeg(jpeg, w, h);
  std::vector<uint8_t> converted(decoded.size());
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* in = decoded.data() + y * w * 3;
    uint8_t* out = converted.data() + y * w * 3;
    PrintImage::ConvertAdobeRGBToSRGB(&in, &out, w, 1);
  }
  PrintImage image;
  ASSERT_EQ(image.ShrinkImageLibjpegToRaw(dir / "adobe.jpg", dir / "adobe.raw", 4, 1100, true), 0);
  EXPECT_EQ(bytesOf(dir / "adobe.raw"), reference(converted, w, h, 4, 1100));
}

TEST(ImageScaling, DamagedSourcesFailAndLeaveNoFile) {
  sdktest::TempDir dir;
  const std::string jpeg = fx::jpeg(64, 600);
  fx::writeFile(dir / "cut.jpg", jpeg.substr(0, jpeg.size() * 6 / 10));
  fx::writeFile(dir / "text.jpg", "not a picture");
  fx::writeFile(dir / "png-named.jpg", fx::png(8, 8));
  struct Case {
    const char* source;
    bool systemRoad;
    int32_t code;
  };
  // A photo cut short cannot be read (2011) on either road.
  for (const Case& c : {Case{"cut.jpg", false, 2011}, Case{"cut.jpg", true, 2011}, Case{"text.jpg", false, 2021},
                        Case{"text.jpg", true, 2011}, Case{"png-named.jpg", false, 2021},
                        Case{"missing.jpg", false, 2011}, Case{"missing.jpg", true, 2011}}) {
    PrintImage image;
    const std::string raw = dir / "out.raw";
    const int32_t code = c.systemRoad ? image.ShrinkImageSystemToRaw(dir / c.source, raw, 32, 300)
                                      : image.ShrinkImageLibjpegToRaw(dir / c.source, raw, 32, 300, false);
    EXPECT_EQ(code, c.code) << c.source << (c.systemRoad ? " system" : " libjpeg");
    EXPECT_FALSE(sdktest::exists(raw));
  }
  PrintImage image;
  EXPECT_EQ(image.ShrinkImageToRaw(dir / "cut.jpg", "", 32, 300, false), 2011);
  // The source is damaged as well, yet the answer is 2002 and not 2011: a target that cannot be
  // written is reported first.
  EXPECT_EQ(image.ShrinkImageLibjpegToRaw(dir / "cut.jpg", dir / "no/such/out.raw", 32, 300, false), 2002);
  EXPECT_EQ(image.ShrinkImageSystemToBitmap(dir / "cut.jpg", dir / "no/such/out.bmp", 32, 300), 2002);
}

TEST(ImageScaling, PreviewJpegsFromRawFiles) {
  sdktest::TempDir dir;
  const uint32_t w = 120, h = 90;
  const auto rgb = patternPixels(w, h);
  // A raw file is bare pixels without a header, here 120 * 90 * 3 = 32400 bytes, so the caller
  // must supply the width and height.
  sdktest::writeFile(dir / "print.raw", std::string(rgb.begin(), rgb.end()));
  struct Case {
    int32_t sampling;
    int lumaH, lumaV;
  };
  // Sampling values 2, 3 and 4 select luma factors of 2x1, 2x2 and 4x1; 7 and 0 both give 1x1,
  // which leaves the chroma at full resolution.
  for (const Case& c : {Case{2, 2, 1}, Case{3, 2, 2}, Case{4, 4, 1}, Case{7, 1, 1}, Case{0, 1, 1}}) {
    PrintImage image;
    ASSERT_EQ(image.CreateThumbnailFileFromRaw(dir / "print.raw", w, h, dir / "preview.jpg", 60, 45, c.sampling, 90), 0);
    const std::string jpeg = sdktest::readFile(dir / "preview.jpg");
    const fx::JpegLayout layout = fx::jpegLayout(jpeg);
    EXPECT_EQ(layout.width, 60u);
    EXPECT_EQ(layout.height, 45u);
    EXPECT_FALSE(layout.progressive);
    EXPECT_EQ(layout.lumaH, c.lumaH) << c.sampling;
    EXPECT_EQ(layout.lumaV, c.lumaV) << c.sampling;
    EXPECT_EQ(layout.chromaH, 1);
    EXPECT_EQ(layout.chromaV, 1);
    uint32_t dw, dh;
    const auto decoded = fx::decodeJpeg(jpeg, dw, dh);
    const auto expected = reference(rgb, w, h, 60, 45);
    double total = 0;
    // Compression rules out an exact match, so the mean difference over the 60 * 45 * 3 = 8100
    // bytes is bounded instead.
    for (size_t i = 0; i < decoded.size(); ++i) total += std::abs(int(decoded[i]) - int(expected[i]));
    EXPECT_LT(total / decoded.size(), 3.0) << c.sampling;
  }
  PrintImage image;
  EXPECT_EQ(image.CreateThumbnailFileFromRaw(dir / "missing.raw", w, h, dir / "p.jpg", 60, 45, 0, 90), 2011);
  // A raw file shorter than its size says.
  EXPECT_EQ(image.CreateThumbnailFileFromRaw(dir / "print.raw", w, h + 20, dir / "short.jpg", 60, 45, 0, 90), 2011);
  EXPECT_FALSE(sdktest::exists(dir / "short.jpg"));
}
