// Smart skin: the colour test, the runners' guards, what is smoothed and what is left.
#include <gtest/gtest.h>

#include "phototune/redeye/RedEyeDetect.h"
#include "phototune/portrait/SmartSkin.h"
#include "phototune/tests/PortraitPictures.h"

using namespace phototune::test;

namespace {

// The spread of the red samples over the rectangle, in 8-bit steps.
double Spread(QORImageRAW8_8& img, QORRect r) {
  double sum = 0, sq = 0;
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const double v = img.RowPtr(y)[x * 3] / 256.0;
      sum += v, sq += v * v, ++n;
    }
  const double mean = sum / n;
  return std::sqrt(sq / n - mean * mean);
}

const QORRect kFace(24, 16, 56, 56);

}  // namespace

TEST(SmartSkin, HueSaturationValueAndSkinColour) {
  struct Row {
    int r, g, b;
    QORHSV hsv;
    bool skin;
  };
  const Row rows[] = {
      // Hue 0 turns to mid-scale: saturated red and grey fall inside their windows.
      {255, 0, 0, {0, 255, 255}, true},      {128, 128, 128, {0, 0, 128}, true},
      {0, 255, 0, {120, 255, 255}, false},   {0, 0, 255, {240, 255, 255}, false},
      {215, 160, 130, {21, 100, 215}, true}, {120, 80, 60, {20, 127, 120}, true},
      {40, 28, 20, {24, 127, 40}, false},  // skin hue, but too dark
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.r << "," << r.g << "," << r.b);
    const QORHSV c = TQRGBToHSV(r.r, r.g, r.b);
    EXPECT_EQ(c.h, r.hsv.h);
    EXPECT_EQ(c.s, r.hsv.s);
    EXPECT_EQ(c.v, r.hsv.v);
    EXPECT_EQ(TQSmartSkin_IsSkinColour(r.r, r.g, r.b), r.skin);
  }
}

// The guards of both runners: what is refused with 3 and what passes the picture through.
TEST(SmartSkin, RunnersRefuseBadInputAndPassNothingThrough) {
  QORImageRAW8_8 in = SkinFace(80, 72, kFace, 20), out = Constant(80, 72, 0);
  const QORFaceArray face{QORFacePosition(Box(24, 16, 56, 56))}, none;
  // Level 0 passes the runner's guard but not the faces'.
  EXPECT_EQ(CodeOf([&] { TQAutoSmartSkin_Run(&in, &out, &face, 0); }), 3);
  EXPECT_EQ(CodeOf([&] { TQAutoSmartSkin_Run(&in, &out, &face, 11); }), 3);
  EXPECT_EQ(CodeOf([&] { TQAutoSmartSkin_Run(&in, &out, nullptr, 5); }), 3);
  EXPECT_EQ(CodeOf([&] { TQAutoSmartSkin_Run(nullptr, &out, &face, 5); }), 3);
  EXPECT_EQ(CodeOf([&] { TQAutoSmartSkin_Run(&in, &out, &none, 5); }), 0);
  EXPECT_TRUE(SameBytes(in, out));

  for (const RegionCase& r : HostileRegions(80, 72)) {
    SCOPED_TRACE(r.what);
    QORImageRAW8_8 o = Constant(80, 72, 0);
    EXPECT_EQ(CodeOf([&] { TQManualSmartSkin_Run(&in, &o, &r.q, 5); }), r.inside ? 0 : 3);
  }
}

// Skin inside the face is smoothed, more at a higher level, and nothing outside the face's
// region changes; a grey face has no skin and stays as it was.
TEST(SmartSkin, SmoothsSkinOnlyAndMoreAtHigherLevels) {
  const QORImageRAW8_8 source = SkinFace(96, 80, kFace, 24);
  const QORFaceArray face{QORFacePosition(Box(24, 16, 56, 56))};
  const QORRect inner(32, 24, 48, 48);
  double spread[2] = {};
  for (int i = 0; i < 2; ++i) {
    QORImageRAW8_8 in = source, out = Constant(96, 80, 0);
    TQAutoSmartSkin_Run(&in, &out, &face, i == 0 ? 1 : 10);
    spread[i] = Spread(out, inner);
    QORImageRAW8_8 original = source;
    // The region reaches the face's size around its centre: (0, 0) to (80, 76).
    EXPECT_EQ(Compare(out, original, QORRect(80, 0, 96, 80)).count, 0);
    EXPECT_EQ(Compare(out, original, QORRect(0, 76, 96, 80)).count, 0);
  }
  QORImageRAW8_8 original = source;
  EXPECT_LT(spread[0], Spread(original, inner));
  EXPECT_LT(spread[1], spread[0] * 0.8);

  // A green face has no skin colour: no mask, nothing changes.
  QORImageRAW8_8 green = SkinFace(96, 80, kFace, 0), out = Constant(96, 80, 0);
  for (int y = kFace.top; y < kFace.bottom; ++y)
    for (int x = kFace.left; x < kFace.right; ++x) SetPixel(green, x, y, 60 + (x * 7 + y * 3) % 40, 160, 70);
  TQAutoSmartSkin_Run(&green, &out, &face, 10);
  EXPECT_TRUE(SameBytes(green, out));
}

// With two faces the second is smoothed on the result of the first.
TEST(SmartSkin, EachFaceWorksOnTheResultOfTheOnesBefore) {
  const QORImageRAW8_8 source = SkinFace(96, 80, QORRect(16, 16, 64, 64), 30);
  const QORQuadrangle a = Box(16, 16, 48, 48), b = Box(32, 32, 64, 64);
  const QORFaceArray faces{QORFacePosition(a), QORFacePosition(b)};
  QORImageRAW8_8 in = source, both = Constant(96, 80, 0);
  TQAutoSmartSkin_Run(&in, &both, &faces, 8);

  QORImageRAW8_8 step = source, first = Constant(96, 80, 0), second = Constant(96, 80, 0);
  TQManualSmartSkin_Run(&step, &first, &a, 8);
  TQManualSmartSkin_Run(&first, &second, &b, 8);
  EXPECT_TRUE(SameBytes(both, second));
}
