// Backlight correction: targets, curves, the luminance inside a quadrangle, sensing and
// the correction itself.
#include <gtest/gtest.h>

#include "phototune/portrait/BackLight.h"
#include "phototune/tests/PortraitPictures.h"

using namespace phototune::test;

namespace {

bool IsIdentity(const QORToneTable& t) {
  for (int i = 0; i < QORToneTable::kEntries; ++i)
    if (t.Entries()[i] != std::min(i, 65280)) return false;
  return true;
}

}  // namespace

// The target through which the curve passes, from the subject's and the picture's means.
TEST(BackLight, TargetFollowsSubjectPictureAndLevel) {
  struct Row {
    const char* what;
    int f, m, level, t;  // t 0: no target (16)
  };
  const Row rows[] = {
      {"dark subject on a dark picture at level 10", 7679, 0, 10, 29308},
      {"the same at level 1: a smaller lift", 7679, 0, 1, 12721},
      {"a bright picture lowers the gain", 7679, 50000, 10, 21245},
      {"a bright subject is lifted a little", 40000, 20000, 5, 48868},
      {"a target past 65535 wraps below the subject", 60000, 50000, 10, 0},
      {"an unmeasured subject", -1, 30000, 5, 0},
      {"an unmeasured picture", 20000, -1, 5, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int t = 0;
    const int code = CodeOf([&] { t = TQBackLight_Target(r.f, r.m, r.level); });
    if (r.t == 0) {
      EXPECT_EQ(code, 16);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(t, r.t);
    }
  }
}

// Whatever the branch, a curve lifts its subject, stays in range and does not fall back;
// without a usable target it is the identity, and a bad level is refused.
TEST(BackLight, CurvesLiftTheSubjectOrStayTheIdentity) {
  for (int f : {2000, 7679, 11519, 11520, 20000, 40000, 52000}) {
    for (int level : {1, 5, 10}) {
      SCOPED_TRACE(testing::Message() << "f " << f << " level " << level);
      QORToneTable table;
      TQBackLight_Produce(f, 10000, &table, level);
      const uint16_t* e = table.Entries();
      EXPECT_GT(e[f], f);
      int worstDrop = 0;
      for (int j = 1; j <= 65280; ++j) worstDrop = std::max(worstDrop, e[j - 1] - e[j]);
      EXPECT_LE(worstDrop, 256);  // the +128 roundings only
      EXPECT_EQ(e[65280], 65280);
    }
  }
  for (auto [f, m] : {std::pair{60000, 50000}, std::pair{-1, 1000}, std::pair{0, 1000}}) {
    SCOPED_TRACE(testing::Message() << "f " << f);
    QORToneTable table;
    TQBackLight_Produce(f, m, &table, 10);
    EXPECT_TRUE(IsIdentity(table));
  }
  QORToneTable table;
  EXPECT_EQ(CodeOf([&] { TQBackLight_Produce(5000, 5000, &table, 0); }), 3);
  EXPECT_EQ(CodeOf([&] { TQBackLight_Produce(5000, 5000, &table, 11); }), 3);
  EXPECT_EQ(CodeOf([] { TQBackLight_Produce(5000, 5000, nullptr, 5); }), 3);
}

// The mean inside a quadrangle counts the pixels of its inside only; quadrangles that do
// not lie inside the picture, or hold no pixel, measure nothing.
TEST(BackLight, MeanInsideAQuadrangle) {
  QORImageRAW8_8 img = Square(64, 48, 40000, QORRect(16, 12, 48, 36), 10000);
  struct Row {
    const char* what;
    QORQuadrangle q;
    int mean;  // -16: refused with 16
  };
  const Row rows[] = {
      {"the dark square itself", Box(16, 12, 48, 36), 10000},
      {"a diamond inside the square", Quad(32, 12, 48, 24, 16, 24, 32, 36), 10000},
      {"the whole picture", Box(0, 0, 64, 48), (10000 * 32 * 24 + 40000 * (64 * 48 - 32 * 24)) / (64 * 48)},
      {"corners given in another order", Quad(48, 36, 16, 36, 48, 12, 16, 12), 10000},
      {"reaching outside the picture", Box(-4, 0, 20, 20), -16},
      {"beyond the right edge", Box(50, 0, 65, 20), -16},
      {"empty: no width", Box(20, 10, 20, 30), -16},
      {"unset corners", QORQuadrangle(), -16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int mean = 0;
    const int code = CodeOf([&] { mean = TQBackLight_MeanLuminance(img, r.q); });
    if (r.mean == -16) {
      EXPECT_EQ(code, 16);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_NEAR(mean, r.mean, 1);
    }
  }
  // Not convex: a dart whose fourth corner points back inside. It measures what lies
  // between its edges and never reads outside the picture.
  int mean = 0;
  EXPECT_EQ(CodeOf([&] { mean = TQBackLight_MeanLuminance(img, Quad(0, 0, 63, 0, 0, 47, 4, 4)); }), 0);
  EXPECT_GE(mean, 10000);
  EXPECT_LE(mean, 40000);
}

// Sensing: the faces' inner diamonds or the region's central half against the picture; no
// usable face measures nothing, a region below 2 x 2 pixels is refused.
TEST(BackLight, SensingMeasuresSubjectAndPicture) {
  QORImageRAW8_8 img = Square(64, 48, 40000, QORRect(16, 12, 48, 36), 10000);
  const int pictureMean = (10000 * 32 * 24 + 40000 * (64 * 48 - 32 * 24)) / (64 * 48);
  int m = 0, f = 0;
  QORFaceArray faces{QORFacePosition(Box(16, 12, 48, 36))};
  TQAutoBackLight_Sense(&faces, &img, &m, &f);
  EXPECT_NEAR(m, pictureMean, 1);
  EXPECT_NEAR(f, 10000, 1);

  // The central half of a region twice the square's size is the square.
  const QORQuadrangle region = Box(0, 0, 64, 48);
  TQManualBackLight_Sense(&region, &img, &m, &f);
  EXPECT_NEAR(f, 10000, 1);

  for (const QORFaceArray& none : {QORFaceArray{}, QORFaceArray{QORFacePosition(Box(40, 30, 80, 60))}}) {
    m = f = 0;
    TQAutoBackLight_Sense(&none, &img, &m, &f);
    EXPECT_EQ(m, -1);
    EXPECT_EQ(f, -1);
  }
  const QORQuadrangle thin = Box(10, 10, 11, 40), flat = Box(10, 10, 40, 11);
  EXPECT_EQ(CodeOf([&] { TQManualBackLight_Sense(&thin, &img, &m, &f); }), 3);
  EXPECT_EQ(CodeOf([&] { TQManualBackLight_Sense(&flat, &img, &m, &f); }), 3);
  EXPECT_EQ(CodeOf([&] { TQAutoBackLight_Sense(nullptr, &img, &m, &f); }), 3);
}

// The correction lifts luminance through the curve and keeps grey grey; black stays black;
// a table that was never built leaves the picture as it was.
TEST(BackLight, ApplyLiftsLuminanceAndKeepsHue) {
  QORImageRAW8_8 img = Square(8, 8, 10000, QORRect(0, 0, 4, 8), 0);
  img.RowPtr(7)[7 * 3] = 30000;  // one reddish pixel
  QORImageRAW8_8 before = img;
  QORToneTable table;
  TQBackLight_Produce(10000, 10000, &table, 10);
  TQBackLight_Apply(img, img, table);
  EXPECT_EQ(At(img, 0, 0), 0);
  const uint16_t lifted = At(img, 5, 0);
  EXPECT_GT(lifted, 10000);
  EXPECT_NEAR(At(img, 5, 0, 1), lifted, 8);  // the rounded YCbCr weights
  EXPECT_NEAR(At(img, 5, 0, 2), lifted, 8);
  EXPECT_GT(At(img, 7, 7, 0), At(img, 7, 7, 1));

  QORToneTable none;
  QORImageRAW8_8 out = Constant(8, 8, 0);
  TQBackLight_Apply(before, out, none);
  EXPECT_TRUE(SameBytes(before, out));
}
