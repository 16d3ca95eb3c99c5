#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "phototune/correction/CMYDCorrector.h"
#include "phototune/correction/MonoSepia.h"
#include "PreviewRun.h"
#include "TestImages.h"

using phototune::test::CodeOf;
using phototune::test::FillRandom;
using phototune::test::SameBytes;

namespace {

QORImageRAW8_8 Pixel(uint16_t r, uint16_t g, uint16_t b) {
  QORImageRAW8_8 img(QORImageBase::sRGB);
  img.Create(1, 1);
  img.RowPtr(0)[0] = r, img.RowPtr(0)[1] = g, img.RowPtr(0)[2] = b;
  return img;
}

}  // namespace

TEST(CMYD, CurvesReproduceTheWorkedNumbers) {
  // value, automatic fix, curve index, entry
  struct Row { int value; bool autoFix; int index, entry; };
  const Row rows[] = {
      {300, false, 65280, 174},     // E = (1 - (299/300)^0.8) * 255 * 256: red almost vanishes
      {300, true, 65280, 1450},     // the floor of 5 keeps some of it
      {100, false, 40000, 23390},   // compressed towards E = 38172.89
      {-150, false, 27786, 65278},  // stretched: just below E = 27786.49 ...
      {-150, false, 27787, 65281},  // ... and past it, clamped when composed
      {-300, false, 174, 65280},    // saturates explicitly from trunc(E)
      {-300, false, 173, 64853},
  };
  for (const Row& r : rows) {
    QORManualCorrectionTbl t;
    t.MakeCurve(r.value, r.autoFix);
    EXPECT_EQ(t.Curve()[r.index], r.entry) << r.value << " " << r.index;
  }

  QORCMYDCorrector c;
  c.BuildCurves(-150, 0, 0, 0, false);
  EXPECT_EQ(c.Curve(0)[27787], 65280);
  EXPECT_EQ(c.Curve(0)[65280], 65280);
  EXPECT_EQ(c.Curve(1)[1234], 1234);
  // Density composes all three after the channel's own value.
  c.BuildCurves(300, 0, 0, 300, false);
  EXPECT_EQ(c.Curve(0)[65280], 0);  // 174 through a curve whose white is 174: 174 * 174 / 65280
  EXPECT_EQ(c.Curve(2)[65280], 174);
}

TEST(CMYD, ApplyByCurvesAndByDensity) {
  QORImageRAW8_8 in, out;
  FillRandom(in, 9, 7, 3, 65535);
  out.Create(9, 7);
  QORCMYDCorrector c;
  c.Apply(&in, &out, 0, 0, 0, 0, 0, 0);
  for (int y = 0; y < 7; ++y)
    for (int i = 0; i < 27; ++i) ASSERT_EQ(out.RowPtr(y)[i], std::min<int>(in.RowPtr(y)[i], 65280));

  // Density 300 raises every channel to the power 5, -300 to the power 1/5; white stays.
  struct Row { int density; uint16_t in, out; };
  for (const Row& r : {Row{300, 30000, 1338}, Row{-300, 30000, 55879}, Row{300, 65280, 65280}, Row{-300, 0, 0}}) {
    QORImageRAW8_8 p = Pixel(r.in, r.in, r.in);
    c.Apply(&p, &p, 0, 0, 0, r.density, 1, 1);
    EXPECT_EQ(p.RowPtr(0)[0], r.out) << r.density;
    EXPECT_EQ(p.RowPtr(0)[2], r.out) << r.density;
  }
}

TEST(CMYD, RefusesValuesModesAndFlagsOutsideTheirRanges) {
  QORImageRAW8_8 img = Pixel(1, 2, 3), other;
  other.Create(2, 1);
  QORCMYDCorrector c;
  struct Row { int c, m, y, d, mode; uint8_t flag; };
  for (const Row& r : {Row{301, 0, 0, 0, 0, 0}, Row{0, -301, 0, 0, 0, 0}, Row{0, 0, 301, 0, 1, 0},
                       Row{0, 0, 0, -301, 0, 0}, Row{0, 0, 0, 0, 2, 0}, Row{0, 0, 0, 0, -1, 0},
                       Row{0, 0, 0, 0, 0, 2}})
    EXPECT_EQ(CodeOf([&] { c.Apply(&img, &img, r.c, r.m, r.y, r.d, r.mode, r.flag); }), 3);
  EXPECT_EQ(CodeOf([&] { c.Apply(nullptr, &img, 0, 0, 0, 0, 0, 0); }), 3);
  EXPECT_EQ(CodeOf([&] { c.Apply(&img, &other, 0, 0, 0, 0, 0, 0); }), 3);
  EXPECT_EQ(CodeOf([&] { c.Apply(&img, &img, 300, -300, 300, -300, 1, 1); }), 0);
}

TEST(MonoSepia, WorkedPixels) {
  struct Row { int hue; uint16_t in[3], out[3]; };
  const Row rows[] = {
      {kMonochromeHue, {65280, 0, 0}, {20400, 20400, 20400}},
      {kMonochromeHue, {10000, 20000, 30000}, {18125, 18125, 18125}},
      {kSepiaHue, {0, 0, 0}, {1394, 0, 0}},  // the tint of strength 10 on black
      {kSepiaHue, {32768, 32768, 32768}, {41160, 30977, 19843}},
      {kSepiaHue, {65280, 65280, 65280}, {65280, 62007, 41663}},
  };
  for (const Row& r : rows) {
    QORImageRAW8_8 p = Pixel(r.in[0], r.in[1], r.in[2]);
    TQMonoSepia_Apply(p, p, r.hue);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p.RowPtr(0)[c], r.out[c]) << r.hue << " " << r.in[0] << " " << c;
  }
  QORImageRAW8_8 a = Pixel(1, 2, 3), b;
  b.Create(1, 2);
  EXPECT_EQ(CodeOf([&] { TQMonoSepia_Apply(a, b, kSepiaHue); }), 3);
}

// The three families through the engine: their jobs reach the handlers, their values come
// back from the status functions, and a value out of range fails the run.
TEST(ColourToningFamilies, RunThroughTheEngine) {
  phototune::test::PreviewRun run;
  ASSERT_TRUE(run.ready);

  QOR_MonoTransOn(&run.param, 1);
  ASSERT_TRUE(run.Exec()) << run.qor.GetErrorCode();
  for (size_t i = 0; i < run.out.size(); i += 3) ASSERT_TRUE(run.out[i] == run.out[i + 1] && run.out[i] == run.out[i + 2]) << i;

  // Sepia's step back, spelled as callers know it, takes the tint away again.
  QOR_MonoTransOff(&run.param);
  QOR_SepiaTransOn(&run.param, 1);
  ASSERT_TRUE(run.Exec());
  EXPECT_GT(run.out[0], run.out[2]);
  int level = -1;
  stFuncCurrentInfo info;
  QOR_SepiaTransStatus(&run.param, level, info);
  EXPECT_EQ(level, 1);
  EXPECT_TRUE(info.canJobBack);
  QOR_SepiaTransJobBakc(&run.param);
  ASSERT_TRUE(run.Exec());
  EXPECT_EQ(run.out, run.in);

  int c = 9, m = 9, y = 9, d = 9, mode = 9;
  QOR_AdjustImageCMYDStatus(&run.param, c, m, y, d, mode, info);
  EXPECT_EQ(c | m | y | d | mode, 0);
  QOR_AdjustImageCMYDOn(&run.param, 300, 0, 0, 0, 0);
  ASSERT_TRUE(run.Exec());
  for (size_t i = 0; i < run.out.size(); i += 3) ASSERT_LE(run.out[i], 1) << i;  // red nearly gone
  QOR_AdjustImageCMYDStatus(&run.param, c, m, y, d, mode, info);
  EXPECT_EQ(c, 300);
  QOR_AdjustImageCMYDOn(&run.param, 0, 0, 0, 0, 2);
  EXPECT_FALSE(run.Exec());
  EXPECT_EQ(run.qor.GetErrorCode(), 3);
}
