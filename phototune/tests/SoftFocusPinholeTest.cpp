#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "phototune/effects/Pinhole.h"
#include "phototune/effects/SoftFocus.h"
#include "PreviewRun.h"
#include "TestImages.h"

using phototune::test::At;
using phototune::test::CodeOf;
using phototune::test::Constant;

namespace {

using Image = QORImageRAW8_8;


}  // namespace

// The reduction back to the picture's size truncates each weighted sample, so a constant comes
// back a little lower: up to a unit for each sample a reduced one weighs.
TEST(SoftFocus, KeepsAConstantAndBlendsAnEdge) {
  QORSoftFocus soft;
  for (uint16_t v : {uint16_t(0), uint16_t(32768), uint16_t(65280)})
    for (auto [w, h] : {std::pair{100, 100}, std::pair{1200, 30}, std::pair{20, 1600}}) {
      Image in = Constant(w, h, v), out = Constant(w, h, 1);
      soft.Apply(in, out, 1);
      for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 3; ++i) ASSERT_NEAR(out.RowPtr(y)[i], v, 64) << w << " x " << h;
    }

  // Black left half, white right half: far from the edge nothing changes, at the edge the
  // white side takes some of the black blur; the result is 0.4 of the picture and 0.6 of the blur.
  Image in = Constant(200, 150, 0);
  for (int y = 0; y < 150; ++y)
    for (int i = 300; i < 600; ++i) in.RowPtr(y)[i] = 65280;
  Image out = Constant(200, 150, 0);
  soft.Apply(in, out, 10);
  EXPECT_EQ(At(out, 0, 75), 0);
  EXPECT_EQ(At(out, 199, 75), 65280);
  EXPECT_LT(At(out, 100, 75), 65280);
  EXPECT_GE(At(out, 100, 75), 0.4 * 65280);
  EXPECT_LE(At(out, 99, 75), 0.6 * 65280);
}

TEST(Pinhole, VignetteGrowsTowardsTheCornersAndGreyKeepsItsBalance) {
  QORPinhole pinhole;
  // White at level 10 of 3000 x 2000: r0 = 542; the corner lies at 1802.78 and loses
  // (1 - f) = 0.6623 of white (65280 - 43234), the centre keeps all of it.
  Image img = Constant(3000, 2000, 65280), scratch;
  pinhole.Apply(img, img, 10, scratch);
  EXPECT_NEAR(At(img, 1500, 1000), 65280, 8);
  EXPECT_NEAR(At(img, 0, 0), 22046, 8);
  EXPECT_EQ(At(img, 0, 0, 2), At(img, 0, 0));
  EXPECT_EQ(scratch.GetImagePtr(), nullptr);

  // A coloured pixel loses saturation round its middle channel; grey stays grey.
  Image colour = Constant(40, 40, 30000);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) colour.RowPtr(y)[x * 3] = 50000;
  pinhole.Apply(colour, colour, 1, scratch);
  EXPECT_EQ(At(colour, 20, 20, 1), At(colour, 20, 20, 2));
  EXPECT_GT(At(colour, 20, 20, 0), At(colour, 20, 20, 1));
}

TEST(SoftFocusPinhole, RefuseLevelsOutsideOneToTen) {
  Image a = Constant(4, 4, 1), b = Constant(4, 4, 1), empty, scratch;
  for (int level : {0, 11, -1}) {
    EXPECT_EQ(CodeOf([&] { QORSoftFocus().Apply(a, b, level); }), 3) << level;
    EXPECT_EQ(CodeOf([&] { QORPinhole().Apply(a, b, level, scratch); }), 3) << level;
  }
  EXPECT_EQ(CodeOf([&] { QORSoftFocus().Apply(empty, b, 1); }), 3);
  EXPECT_EQ(CodeOf([&] { QORPinhole().Apply(a, empty, 1, scratch); }), 3);
}

TEST(SoftFocusPinhole, FamiliesRunThroughTheEngine) {
  phototune::test::PreviewRun run;
  ASSERT_TRUE(run.ready);

  struct Family {
    void (*on)(QORParam*, int);
    void (*back)(QORParam*);
    void (*status)(QORParam*, int&, stFuncCurrentInfo&);
  };
  for (const Family& f : {Family{QOR_EffectSoftFocusOn, QOR_EffectSoftFocusJobBack, QOR_EffectSoftFocusStatus},
                          Family{QOR_EffectPinholeOn, QOR_EffectPinholeJobBack, QOR_EffectPinholeStatus}}) {
    int level = -1;
    stFuncCurrentInfo info;
    f.status(&run.param, level, info);
    EXPECT_EQ(level, 0);
    f.on(&run.param, 11);
    EXPECT_FALSE(run.Exec());
    EXPECT_EQ(run.qor.GetErrorCode(), 3);
    f.on(&run.param, 4);
    ASSERT_TRUE(run.Exec());
    EXPECT_NE(run.out, run.in);
    f.status(&run.param, level, info);
    EXPECT_EQ(level, 4);
    f.back(&run.param);
    ASSERT_TRUE(run.Exec());
    EXPECT_EQ(run.out, run.in);
  }
}
