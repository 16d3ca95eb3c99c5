// Worked numbers and invariants of the conversions, resizes, rotations and tables.
#include <gtest/gtest.h>

#include <vector>

#include "TestImages.h"
#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"
#include "phototune/image/QORImagesRuntime8.h"
#include "phototune/image/ResizeKernels.h"

using phototune::test::FillRandom;
using phototune::test::SameBytes;

using phototune::test::CodeOf;

// Gathers the three channels into a vector, so that one EXPECT_EQ compares a whole pixel and a
// failure prints all three numbers. The order is that of GetPixelRaw: for the YCC pictures below
// it is Y, Cb, Cr.
static std::vector<int> Px(QORImageInstRGB24& img, int x, int y) {
  int r, g, b;
  img.GetPixelRaw(x, y, r, g, b);
  return {r, g, b};
}
// The same for the 16-bit pictures, whose samples may run past 255; the vector holds ints, so a
// value such as 65280 is compared without being cut.
static std::vector<int> Px16(QORImageInstRGB48& img, int x, int y) {
  int r, g, b;
  img.GetPixelRaw(x, y, r, g, b);
  return {r, g, b};
}

TEST(Conversions, GreyAndYcc) {
  struct Case { int rgb[3]; int grey; int ycc[3]; };
  // The expected numbers are cut, not rounded. With the usual weight 0.587 pure green has the grey
  // 149.685 and must give 149; its Cb of 43.5 gives 43. Pure red has a Cr of 255.5, which must end
  // at 255 and not wrap to 0.
  const Case cases[] = {{{255, 255, 255}, 255, {255, 128, 128}}, {{0, 0, 0}, 0, {0, 128, 128}},
                        {{255, 0, 0}, 76, {76, 84, 255}}, {{0, 255, 0}, 149, {149, 43, 21}},
                        {{0, 0, 255}, 29, {29, 255, 107}}, {{77, 77, 77}, 77, {77, 128, 128}}};
  for (const Case& c : cases) {
    QORImagesRAW8_0 src;
    src.Create(1, 1);
    src.SetPixelRaw(0, 0, c.rgb[0], c.rgb[1], c.rgb[2]);
    QORImageY8 grey;
    TQConv_sRAW8_0ToY8(&src, &grey);
    EXPECT_EQ(grey.GetPixelRawY(0, 0), c.grey);
    QORImageYCC24 ycc;
    TQConv_sRAW8_0ToYCC24(&src, &ycc);
    EXPECT_EQ(Px(ycc, 0, 0), (std::vector<int>{c.ycc[0], c.ycc[1], c.ycc[2]}));
  }
  // YCbCr back to RGB, clamped, no rounding term.
  struct Back { int ycc[3]; int rgb[3]; };
  // The second case by hand: Cr is 72 above the middle, so R = 100 + 1.402 * 72 = 200.9, cut to
  // 200, and G = 100 - 0.714 * 72 = 48.6, cut to 48. In the third case R would be about -179 and
  // has to clamp to 0, while B = 1.772 * 127 = 225.04.
  for (const Back& c : {Back{{128, 128, 128}, {128, 128, 128}}, Back{{100, 128, 200}, {200, 48, 100}},
                        Back{{0, 255, 0}, {0, 47, 225}}}) {
    QORImageYCC24 ycc;
    ycc.Create(1, 1);
    ycc.SetPixelRaw(0, 0, c.ycc[0], c.ycc[1], c.ycc[2]);
    QORImagesRAW8_0 rgb;
    TQConv_YCC24TosRAW8_0(&ycc, &rgb);
    EXPECT_EQ(Px(rgb, 0, 0), (std::vector<int>{c.rgb[0], c.rgb[1], c.rgb[2]}));
  }
  // 32767 / 256 is 127.996. The grey must be 127, so the low byte is dropped on this path;
  // rounding would give 128.
  QORImageaRAW8_8 wide;
  wide.Create(1, 1);
  wide.SetPixelRaw(0, 0, 32767, 32767, 32767);
  QORImageY8 grey;
  wide.CopyTo(&grey);
  EXPECT_EQ(grey.GetPixelRawY(0, 0), 127);
}

TEST(Conversions, ColourSpacesAndScales) {
  QORImagesRAW8_0 red;
  red.Create(1, 1);
  red.SetPixelRaw(0, 0, 255, 0, 0);
  // The colour space is set on the target before the copy, because CopyTo compares it with the
  // source's to decide on a conversion. Pure sRGB red needs less red in the wider Adobe space: 219
  // instead of 255.
  QORImagesRAW8_0 adobe;
  adobe.SetColorSpace(QORImageBase::AdobeRGB);
  red.CopyTo(&adobe);
  EXPECT_EQ(Px(adobe, 0, 0), (std::vector<int>{219, 0, 0}));
  QORImagesRAW8_0 back;
  // SetPixelRaw stores the numbers as they are, so the same 255, 0, 0 now means Adobe red. That
  // colour lies outside sRGB, and the way back has to clamp its red channel at 255.
  adobe.SetPixelRaw(0, 0, 255, 0, 0);
  adobe.CopyTo(&back);
  EXPECT_EQ(Px(back, 0, 0), (std::vector<int>{255, 1, 0}));

  // The two 16-bit layouts differ in scale: 8.8 samples hold 255 * 256 = 65280 for full red, the
  // other type 255 * 64 = 16320.
  QORImagesRAW8_8 wide;
  red.CopyTo(&wide);
  EXPECT_EQ(Px16(wide, 0, 0), (std::vector<int>{65280, 0, 0}));
  QORImageEXSRGB48 exs;
  red.CopyTo(&exs);
  EXPECT_EQ(Px16(exs, 0, 0), (std::vector<int>{16320, 0, 0}));
  // A target whose space is not fixed takes part in no colour conversion but the copy.
  QORImagesRAW8_8 unfixed;
  unfixed.SetColorSpace(QORImageBase::NotFixed);
  EXPECT_EQ(CodeOf([&] { red.CopyTo(&unfixed); }), 17);
  // Here both pictures are 8-bit RAW, so the pixels can be copied without a conversion and the
  // target takes over the source's space. The 8.8 target above has another layout and is refused
  // with 17.
  QORImagesRAW8_0 same;
  same.SetColorSpace(QORImageBase::NotFixed);
  red.CopyTo(&same);
  EXPECT_EQ(same.GetColorSpace(), QORImageBase::sRGB);
  // An empty source reaches no pixel, so raises nothing.
  QORImagesRAW8_0 empty;
  empty.Create(0, 3);
  // The target is the one that raised 17 above; with a width of 0 the same call must come back
  // without an error, which CodeOf gives as 0.
  EXPECT_EQ(CodeOf([&] { empty.CopyTo(&unfixed); }), 0);

  // Edge values for the way down to 8 bits: 65280 is exactly 255.0, 32768 exactly 128.0, and 127
  // lies just under half a step and must give 0. 65535 is above the 8.8 white; rounded it would be
  // 256, so it has to be held at 255 instead of wrapping to 0.
  QORImagesRAW8_8 s16;
  s16.Create(2, 1);
  s16.SetPixelRaw(0, 0, 65280, 32768, 127);
  s16.SetPixelRaw(1, 0, 65535, 0, 0);
  QORImagesRAW8_0 s8;
  s16.CopyTo(&s8);
  EXPECT_EQ(Px(s8, 0, 0), (std::vector<int>{255, 128, 0}));
  EXPECT_EQ(Px(s8, 1, 0)[0], 255);
  // White does not come through the colour matrix exactly: red lands 14 below 65280. In 8 bits the
  // pixel must still be full white, although 65266 / 256 = 254.9 would give 254 if it were cut.
  QORImageaRAW8_8 white;
  white.Create(1, 1);
  white.SetPixelRaw(0, 0, 65280, 65280, 65280);
  QORImagesRAW8_8 sw;
  white.CopyTo(&sw);
  EXPECT_EQ(Px16(sw, 0, 0), (std::vector<int>{65266, 65280, 65277}));
  white.CopyTo(&s8);
  EXPECT_EQ(Px(s8, 0, 0), (std::vector<int>{255, 255, 255}));
}

TEST(Conversions, LayoutsAndUntouchedBytes) {
  // RAW into a 5-wide DIB: stride 16, the first buffer row holds the last picture row.
  QORImagesRAW8_0 raw;
  // Five pixels of three bytes make 15, which a DIB row pads to the next multiple of four. The
  // last byte of the row, index 15, is therefore fill and belongs to no pixel.
  FillRandom(raw, 5, 2, 1);
  QORImagesDIB8_0 dib;
  raw.CopyTo(&dib);
  EXPECT_EQ(dib.GetStride(), 16);
  const uint8_t* first = static_cast<uint8_t*>(dib.GetImagePtr());
  // Byte 0 is compared with channel 2 of picture row 1, which checks two things at once: the rows
  // run bottom-up and the bytes of a pixel lie in the order B, G, R.
  EXPECT_EQ(first[0], Px(raw, 0, 1)[2]);
  EXPECT_EQ(first[15], 0);  // fill byte: a new buffer holds zeros, never heap contents

  // Into caller buffers: fourth and pad bytes stay as the caller left them.
  QORImageRAW8_8 work(QORImageBase::sRGB);
  FillRandom(work, 3, 2, 2, 65280);
  // The start values 200 and 9 mark the bytes that a conversion must leave alone: index 3 of each
  // RGBA pixel and index 0 of each XRGB pixel. The stride of 12 is three pixels of four bytes.
  std::vector<uint8_t> rgba(3 * 2 * 4, 200), xrgb(3 * 2 * 4, 9);
  QORImageBase out;
  out.SetImageData(3, 2, 12, rgba.data(), QORImageBase::RGBA8_0, QORImageBase::sRGB);
  TQConv_RAW8_8ToAny(&work, &out);
  for (int i = 3; i < 24; i += 4) EXPECT_EQ(rgba[i], 200);
  out.SetImageData(3, 2, 12, xrgb.data(), QORImageBase::XRGB8_0, QORImageBase::sRGB);
  TQConv_RAW8_8ToAny(&work, &out);
  for (int i = 0; i < 24; i += 4) EXPECT_EQ(xrgb[i], 9);
  // This path rounds: half a step, 128, is added before the shift. A sample of 65280 gives 65408
  // >> 8 = 255, so values up to the 8.8 white stay in a byte.
  EXPECT_EQ(xrgb[1], (work.GetPixelRawR(0, 0) + 128) >> 8);
  // Only the format is changed, the buffer stays described as before. An INTERNAL target is
  // refused with 3, while a source whose colour space was never set gives 17.
  out.SetColorFormat(QORImageBase::INTERNAL);
  EXPECT_EQ(CodeOf([&] { TQConv_RAW8_8ToAny(&work, &out); }), 3);
  QORImageRAW8_8 unfixed;
  FillRandom(unfixed, 3, 2, 2);
  out.SetColorFormat(QORImageBase::RAW8_0);
  EXPECT_EQ(CodeOf([&] { TQConv_RAW8_8ToAny(&unfixed, &out); }), 17);
}

TEST(Conversions, AnyInputIntoTheWorkingImage) {
  // Two rows of two B, G, R pixels, each row filled up to 8 bytes with two zeros. The first buffer
  // row is the lower picture row, so 10, 20, 30 is expected at (0, 1) as R = 30 * 256.
  uint8_t dib[2 * 8] = {10, 20, 30, 40, 50, 60, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
  QORImageBase in;
  in.SetImageData(2, 2, 8, dib, QORImageBase::DIB8_0, QORImageBase::sRGB);
  QORImageRAW8_8 work(QORImageBase::sRGB);
  TQConv_AnyToRAW8_8(&in, &work);
  EXPECT_EQ(Px16(work, 0, 1), (std::vector<int>{30 * 256, 20 * 256, 10 * 256}));
  EXPECT_EQ(Px16(work, 1, 1), (std::vector<int>{60 * 256, 50 * 256, 40 * 256}));
  // The two pixels differ in their fourth byte alone. Equal results show that it has no part in
  // the working image.
  uint8_t bgra[4] = {1, 2, 3, 77}, bgra2[4] = {1, 2, 3, 99};
  QORImageRAW8_8 a(QORImageBase::sRGB), b(QORImageBase::sRGB);
  in.SetImageData(1, 1, 4, bgra, QORImageBase::BGRA8_0, QORImageBase::sRGB);
  TQConv_AnyToRAW8_8(&in, &a);
  in.SetImageData(1, 1, 4, bgra2, QORImageBase::BGRA8_0, QORImageBase::sRGB);
  TQConv_AnyToRAW8_8(&in, &b);
  EXPECT_TRUE(SameBytes(a, b));
  uint8_t xrgb[4] = {7, 10, 20, 30};
  in.SetImageData(1, 1, 4, xrgb, QORImageBase::XRGB8_0, QORImageBase::sRGB);
  TQConv_AnyToRAW8_8(&in, &a);
  EXPECT_EQ(Px16(a, 0, 0), (std::vector<int>{2560, 5120, 7680}));
  // Caller data marked as Adobe RGB is converted on entry. White gives the same 65266, 65280,
  // 65277 as the 8.8 Adobe picture in the test of the colour spaces.
  uint8_t white[3] = {255, 255, 255};
  in.SetImageData(1, 1, 3, white, QORImageBase::RAW8_0, QORImageBase::AdobeRGB);
  TQConv_AnyToRAW8_8(&in, &a);
  EXPECT_EQ(Px16(a, 0, 0), (std::vector<int>{65266, 65280, 65277}));
  // An unusable format or a target width of 0 gives 3, a colour space that has no way into the
  // working image gives 17.
  in.SetColorFormat(QORImageBase::INTERNAL);
  EXPECT_EQ(CodeOf([&] { TQConv_AnyToRAW8_8(&in, &a); }), 3);
  in.SetImageData(1, 1, 3, white, QORImageBase::RAW8_0, QORImageBase::Grey);
  EXPECT_EQ(CodeOf([&] { TQConv_AnyToRAW8_8(&in, &a); }), 17);
  in.SetColorSpace(QORImageBase::sRGB);
  EXPECT_EQ(CodeOf([&] { TQResize_AnyToRAW8_8(&in, &a, 0, 1); }), 3);
}

TEST(Resize, NearestNeighbourIndices) {
  QORImagesRAW8_0 src, dst;
  src.Create(3, 1);
  // Each source pixel holds its own column number, so the result shows directly which column was
  // taken. The rule is j * 3 / 7 cut to a whole number: j = 2 gives 0, j = 3 gives 1, j = 5 gives
  // 2.
  for (int x = 0; x < 3; ++x) src.SetPixelRaw(x, 0, x, 0, 0);
  src.ResizeNN(&dst, 7, 1);
  std::vector<int> cols;
  for (int j = 0; j < 7; ++j) cols.push_back(dst.GetPixelRawR(j, 0));
  EXPECT_EQ(cols, (std::vector<int>{0, 0, 0, 1, 1, 2, 2}));
  src.ResizeNN(&dst, 2, 1);
  EXPECT_EQ(dst.GetPixelRawR(1, 0), 1);
  // Past 40000 the indices come from doubles, with the same result.
  QORImageY8 wide, small;
  // Column j of the small picture must come from column j * 500, whose value is j * 500 / 500 = j.
  // The values end at 99 and so fit the 8-bit picture.
  wide.Create(50000, 2);
  for (int x = 0; x < 50000; ++x) wide.SetPixelRaw(x, 0, x / 500);
  wide.ResizeNN(&small, 100, 2);
  for (int j = 0; j < 100; ++j) ASSERT_EQ(small.GetPixelRawY(j, 0), j);
  EXPECT_EQ(CodeOf([&] { src.ResizeNN(&dst, 0, 1); }), 3);
  // Even at the same size the values pass the limit: 65535 comes out as 65280. Into 8 bits this
  // path cuts, so 32767 gives 127 and 255 gives 0, where rounding would give 128 and 1.
  QORImagesRAW8_8 s16;
  s16.Create(1, 1);
  s16.SetPixelRaw(0, 0, 65535, 32767, 255);
  QORImagesRAW8_8 d16;
  s16.ResizeNN(&d16, 1, 1);
  EXPECT_EQ(Px16(d16, 0, 0), (std::vector<int>{65280, 32767, 255}));
  s16.ResizeNN(&dst, 1, 1);
  EXPECT_EQ(Px(dst, 0, 0), (std::vector<int>{255, 127, 0}));
}

TEST(Resize, AreaAverage) {
  QORImagesRAW8_0 src, dst;
  src.Create(4, 4);
  // Each 2 x 2 block becomes one pixel. Three blocks are constant, and the top left one sums to 9,
  // so its mean of 2.25 shows the truncation.
  const int v[4][4] = {{1, 2, 5, 5}, {3, 3, 5, 5}, {0, 0, 9, 9}, {0, 0, 9, 9}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.SetPixelRaw(x, y, v[y][x], 0, 0);
  TQResizeAve_sRAW8_0(&src, &dst, 2, 2);
  EXPECT_EQ(dst.GetPixelRawR(0, 0), 2);  // (1 + 2 + 3 + 3) / 4 truncated
  EXPECT_EQ(dst.GetPixelRawR(1, 1), 9);
  // Ratio 2.5: blocks at columns 0..1 and 2..3; column 4 is never read.
  QORImagesRAW8_0 five;
  five.Create(5, 1);
  for (int x = 0; x < 5; ++x) five.SetPixelRaw(x, 0, x * 10, 0, 0);
  TQResizeAve_sRAW8_0(&five, &dst, 2, 1);
  // (0 + 10) / 2 = 5 and (20 + 30) / 2 = 25. Had column 4 with its 40 been counted in the second
  // block, the mean would be 30.
  EXPECT_EQ(dst.GetPixelRawR(0, 0), 5);
  EXPECT_EQ(dst.GetPixelRawR(1, 0), 25);
  // The second pixel is not written; it is 0 because a new picture holds zeros. The mean of white
  // and black is then 65280 / 2 = 32640.
  QORImagesRAW8_8 two, one;
  two.Create(2, 1);
  two.SetPixelRaw(0, 0, 65280, 65280, 65280);
  two.ResizeAve(&one, 1, 1);
  EXPECT_EQ(Px16(one, 0, 0), (std::vector<int>{32640, 32640, 32640}));
  // Enlarging has blocks without pixels: refused instead of dividing by zero.
  EXPECT_EQ(CodeOf([&] { TQResizeAve_sRAW8_0(&src, &dst, 5, 2); }), 3);
  // A short side of 8 asks the 4 x 4 source for an enlargement, so the short-side form has to
  // refuse it as well.
  EXPECT_EQ(CodeOf([&] { src.ResizeAveShortFix(&dst, 8); }), 3);
}

TEST(Resize, ShortSideRule) {
  struct Case { int w, h, n, ew, eh; };
  // The shorter side becomes n and the longer one follows in proportion, cut: 4000 * 640 / 3000 =
  // 853.3 gives 853. The last case already has the short side 2 and must keep its size.
  for (const Case& c : {Case{4000, 3000, 640, 853, 640}, Case{3000, 4000, 640, 640, 853},
                        Case{1000, 1000, 640, 640, 640}, Case{3, 2, 2, 3, 2}}) {
    int w = 0, h = 0;
    phototune::kernel::ShortFixSize(c.w, c.h, c.n, w, h);
    EXPECT_EQ(w, c.ew);
    EXPECT_EQ(h, c.eh);
  }
  QORImagesRAW8_0 src, dst;
  src.Create(3, 2);
  EXPECT_EQ(CodeOf([&] { src.ResizeNNShortFix(&dst, 0); }), 3);
  // Source and target share the colour space and the size does not change, so the scale alone is
  // at work: 65280 / 4 = 16320, and 3 / 4 is cut to 0.
  QORImageaRAW8_8 a;
  a.Create(4, 2);
  a.SetPixelRaw(0, 0, 65280, 3, 0);
  QORImageEXSRGB48 exs(QORImageBase::AdobeRGB);
  a.ResizeNNShortFix(&exs, 2);
  EXPECT_EQ(exs.GetWidth(), 4);
  EXPECT_EQ(Px16(exs, 0, 0), (std::vector<int>{16320, 0, 0}));
}

TEST(Resize, ConstantPicturesStayConstant) {
  QORImagesRGBA8_0 src;
  src.Create(37, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) src.SetPixelRaw(x, y, 12, 34, 56);
  // The size pairs cover a ratio that is not whole, the unchanged size, a change in one direction
  // and a single pixel made of all 851. The nearest-neighbour target is three times as wide and
  // twice as high, because that method may enlarge while the average may not.
  for (auto [w, h] : {std::pair{10, 7}, std::pair{37, 23}, std::pair{5, 23}, std::pair{1, 1}}) {
    QORImagesRAW8_8 nn, ave;
    src.ResizeNN(&nn, w * 3, h * 2);
    src.ResizeAve(&ave, w, h);
    for (QORImagesRAW8_8* img : {&nn, &ave})
      for (int y = 0; y < img->GetHeight(); ++y)
        for (int x = 0; x < img->GetWidth(); ++x)
          ASSERT_EQ(Px16(*img, x, y), (std::vector<int>{12 * 256, 34 * 256, 56 * 256}));
  }
}

TEST(Rotation, TurnsAndInvariants) {
  QORImagesRAW8_0 src;
  FillRandom(src, 5, 3, 9);
  QORImagesRAW8_0 a, b, c, d;
  // A turn by 90 degrees is clockwise and swaps the sides: 5 x 3 becomes 3 x 5. Four of them must
  // give back every byte, so quarter turns may not interpolate.
  src.Rotation(&a, 90);
  EXPECT_EQ(a.GetWidth(), 3);
  EXPECT_EQ(Px(a, 2, 0), Px(src, 0, 0));  // top-left goes to the top-right
  a.Rotation(&b, 90);
  b.Rotation(&c, 90);
  c.Rotation(&d, 90);
  EXPECT_TRUE(SameBytes(d, src));
  src.Rotation(&a, 270);
  EXPECT_EQ(Px(a, 0, 4), Px(src, 0, 0));  // bottom-left
  src.Rotation(&a, -180);
  EXPECT_EQ(Px(a, 4, 2), Px(src, 0, 0));
  // Angles count modulo 360: 540 is the same as -180, and -720 is no turn at all. An angle as near
  // to a quarter turn as 90.0005 must take the exact path too, or its size and pixels would differ
  // from those of 90.
  src.Rotation(&b, 540);
  EXPECT_TRUE(SameBytes(a, b));
  src.Rotation(&a, -720);
  EXPECT_TRUE(SameBytes(a, src));
  src.Rotation(&a, 90.0005);
  src.Rotation(&b, 90);
  EXPECT_TRUE(SameBytes(a, b));
  src.Rotation(&a, 200);
  src.Rotation(&b, -160);
  EXPECT_TRUE(SameBytes(a, b));

  QORImagesRAW8_0 square, turned;
  square.Create(100, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) square.SetPixelRaw(x, y, 200, 200, 200);
  // The result is large enough for the turned square, 100 * 1.41421 = 141.4, cut to 141. Its
  // corners lie outside the source and are black, while the middle keeps the constant colour.
  square.Rotation(&turned, 45);
  EXPECT_EQ(turned.GetWidth(), 141);
  EXPECT_EQ(turned.GetHeight(), 141);
  EXPECT_EQ(Px(turned, 0, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Px(turned, 70, 70), (std::vector<int>{200, 200, 200}));

  QORImagesRAW8_8 w16, t16;
  FillRandom(w16, 3, 2, 4);
  w16.Rotation(&t16, 90);
  EXPECT_EQ(t16.GetWidth(), 2);
  EXPECT_EQ(t16.GetHeight(), 3);
}
