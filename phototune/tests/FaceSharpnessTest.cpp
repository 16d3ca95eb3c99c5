// Face sharpness: the radius, the masks of both producers and the contrast-gated unsharp mask.
#include <gtest/gtest.h>

#include "phototune/portrait/FaceSharpness.h"
#include "phototune/tests/PortraitPictures.h"

using namespace phototune::test;

namespace {

uint8_t MaskAt(const QORFaceSharpnessData& d, int x, int y) {
  return d.mask[static_cast<size_t>(y - d.offsetY) * d.maskWidth + (x - d.offsetX)];
}

// Vertical stripes of two greys, 4 pixels wide.
QORImageRAW8_8 Stripes(int w, int h, uint16_t a, uint16_t b) {
  QORImageRAW8_8 img = Constant(w, h, a);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x / 4) % 2)
        for (int c = 0; c < 3; ++c) img.RowPtr(y)[x * 3 + c] = b;
  return img;
}

}  // namespace

TEST(FaceSharpness, RadiusFromFaceSizeAndLevel) {
  struct Row {
    int p, q, level, radius;
  };
  const Row rows[] = {
      {150, 100, 1, 1},   // 0.33, at least 1
      {150, 100, 10, 5},  // round(0.3347 x 15)
      {150, 100, 5, 2},   {1500, 1000, 10, 50}, {6000, 4000, 10, 90},  // at most 90
      {3, 2, 10, 1},
  };
  for (const Row& r : rows) EXPECT_EQ(TQFaceSharpness_Radius(r.p, r.q, r.level), r.radius) << r.p << " " << r.level;
}

// The mask of the detected faces: full weight at the centre, falling off to the ellipse's
// edge, the larger weight where faces overlap; the last usable face decides the radius.
TEST(FaceSharpness, ProduceDrawsEveryFaceAndTakesTheLastRadius) {
  QORImageRAW8_8 img = Constant(1200, 900, 30000);
  const QORFacePosition small(Box(100, 100, 160, 160)), large(Box(400, 200, 1000, 800)),
      outside(Box(1100, 800, 1300, 1000));
  QORFaceSharpnessData data;
  const QORFaceArray order1{small, large, outside}, order2{large, small};
  TQFaceSharpness_Produce(&img, &order1, 10, &data);
  ASSERT_EQ(data.valid, 1);
  const int largeRadius = data.radius;
  EXPECT_EQ(data.maskWidth, 1200);
  EXPECT_EQ(MaskAt(data, 130, 130), 255);
  EXPECT_EQ(MaskAt(data, 700, 500), 255);
  EXPECT_EQ(MaskAt(data, 10, 10), 0);
  // Semi-axes A = round(sqrt(9 F^2 + 4 E^2) / 3) = 361 across the box's width, B = 542.
  EXPECT_GT(MaskAt(data, 700, 500 - 500), 0);
  EXPECT_EQ(MaskAt(data, 700 + 370, 500), 0);
  TQFaceSharpness_Produce(&img, &order2, 10, &data);
  EXPECT_LT(data.radius, largeRadius);
  EXPECT_EQ(data.radius, TQFaceSharpness_Radius(45, 30, 10));

  const QORFaceArray none, unusable{outside};
  for (const QORFaceArray* faces : {&none, &unusable}) {
    TQFaceSharpness_Produce(&img, faces, 5, &data);
    EXPECT_EQ(data.valid, 0);
  }
  EXPECT_EQ(CodeOf([&] { TQFaceSharpness_Produce(&img, &order1, 0, &data); }), 3);
  EXPECT_EQ(CodeOf([&] { TQFaceSharpness_Produce(&img, nullptr, 5, &data); }), 3);
}

// The manual producer's mask is the ellipse's bounding box placed over the region.
TEST(FaceSharpness, ProduceManualPlacesTheEllipsesBox) {
  QORImageRAW8_8 img = Constant(200, 150, 30000);
  QORFaceSharpnessData data;
  const QORQuadrangle q = Box(40, 30, 120, 90);
  TQFaceSharpness_ProduceManual(&img, &q, 4, &data);
  ASSERT_EQ(data.valid, 1);
  EXPECT_EQ(data.maskWidth, 81);
  EXPECT_EQ(data.maskHeight, 61);
  EXPECT_EQ(data.offsetX, 40);
  EXPECT_EQ(data.offsetY, 30);
  EXPECT_EQ(MaskAt(data, 80, 60), 255);
  EXPECT_EQ(MaskAt(data, 40, 30), 0);

  for (const RegionCase& r : HostileRegions(200, 150)) {
    SCOPED_TRACE(r.what);
    QORFaceSharpnessData d;
    EXPECT_EQ(CodeOf([&] { TQFaceSharpness_ProduceManual(&img, &r.q, 5, &d); }), r.inside ? 0 : 3);
    // What the producer accepts, the application sharpens or, where the ellipse of a skewed
    // region reaches out of the picture, refuses with 3.
    if (r.inside) {
      QORImageRAW8_8 out = Constant(200, 150, 0);
      const int code = CodeOf([&] { TQFaceSharpness_Apply(&img, &out, &d); });
      EXPECT_TRUE(code == 0 || code == 3) << code;
    }
  }
}

// Flat skin stays as it is; strong edges get the full unsharp mask; unusable data and masks
// that do not fit the picture leave or refuse it.
TEST(FaceSharpness, ApplySharpensEdgesByTheirContrast) {
  QORImageRAW8_8 flat = Constant(64, 64, 30000), out = Constant(64, 64, 0);
  QORFaceSharpnessData data;
  const QORQuadrangle q = Box(0, 0, 64, 64);
  TQFaceSharpness_ProduceManual(&flat, &q, 10, &data);
  data.radius = 2;
  TQFaceSharpness_Apply(&flat, &out, &data);
  EXPECT_TRUE(SameBytes(flat, out));

  QORImageRAW8_8 stripes = Stripes(64, 64, 10000, 40000);
  TQFaceSharpness_Apply(&stripes, &out, &data);
  // Near the centre (weight 255) the contrast passes the threshold: old + (old - mean) over
  // the 5 x 5 window.
  EXPECT_EQ(At(out, 33, 32), 10000 + (10000 - 16000));  // one bright column in the window
  EXPECT_EQ(At(out, 32, 32), 0);                        // two: below black
  EXPECT_EQ(At(out, 36, 32), 40000 + (40000 - 28000));

  QORFaceSharpnessData unusable = data;
  unusable.valid = 0;
  out = Constant(64, 64, 0);
  TQFaceSharpness_Apply(&stripes, &out, &unusable);
  EXPECT_TRUE(SameBytes(stripes, out));

  QORFaceSharpnessData shifted = data;
  shifted.offsetX = -1;
  EXPECT_EQ(CodeOf([&] { TQFaceSharpness_Apply(&stripes, &out, &shifted); }), 3);
  // The ellipse's box over the whole picture is 65 pixels wide: one past the edge is clipped,
  // two are refused.
  ASSERT_EQ(data.maskWidth, 65);
  EXPECT_EQ(CodeOf([&] { TQFaceSharpness_Apply(&stripes, &out, &data); }), 0);
  shifted = data;
  shifted.offsetX = 1;
  EXPECT_EQ(CodeOf([&] { TQFaceSharpness_Apply(&stripes, &out, &shifted); }), 3);
}
