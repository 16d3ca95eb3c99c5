/*
 * Checks the fish-eye, miniature and background blur effects, first as classes working on 16-bit
 * pictures and then through the engine. The direct tests use small synthetic pictures whose
 * results can be worked out by hand or compared with a picture built another way. The last test
 * queues the effects as jobs, runs them and compares the output bytes with the same effects called
 * directly in the same order. Samples hold an 8-bit value times 256, so white is 65280.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdint>
#include <vector>

#include "phototune/effects/BackgroundBlur.h"
#include "phototune/effects/FishEye.h"
#include "phototune/effects/Miniature.h"
#include "phototune/image/QORImagesRuntime8.h"
#include "PreviewRun.h"
#include "TestImages.h"

using phototune::test::At;
using phototune::test::CodeOf;
using phototune::test::Constant;
using phototune::test::SameBytes;

namespace {

using Image = QORImageRAW8_8;

// A picture whose neighbouring samples differ a lot, so that a sampling error shows.
uint16_t Pattern(int x, int y, int c) { return static_cast<uint16_t>((x * 97 + y * 389 + c * 1009) * 37 % 65281); }
// Samples run from 0 to 65280. One step right adds 97 * 37 = 3589, one step down 389 * 37 = 14393,
// both modulo 65281. Along a row the values repeat after 673 columns, so keep pictures narrower
// than that if each column must be recognisable.
Image Patterned(int w, int h) {
  Image img(QORImageBase::sRGB);
  img.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) img.RowPtr(y)[x * 3 + c] = Pattern(x, y, c);
  return img;
}

// One value throughout. For the blur 0 means background; the tests use both 1 and 255 for the
// object.
QORImageY8 Mask(int w, int h, uint8_t v) {
  QORImageY8 m;
  m.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.RowPtr(y)[x] = v;
  return m;
}

}  // namespace

// Output pixels against a separate reckoning of both radial mappings and the sampling.
TEST(FishEye, MapsPixelsAsTheTwoRadialMappingsGive) {
  // Each entry of pixels pairs an output position with its expected three samples; cx and cy are
  // the centre of the effect.
  struct Case {
    int w, h, cx, cy, type;
    std::vector<std::pair<QORPoint, std::array<int, 3>>> pixels;
  };
  const Case cases[] = {
      {400, 300, 100, 120, 2,
       {{{0, 0}, {31964, 34308, 41349}},
        {{399, 299}, {36978, 17377, 46363}},
        {{57, 45}, {50151, 22203, 37795}},
        {{200, 150}, {15825, 53158, 25210}}}},
      // The centre in the last column and row: sampled there without interpolation.
      {301, 200, 300, 199, 3,
       {{{0, 0}, {36011, 31223, 37325}},
        {{300, 199}, {24047, 61380, 33432}},
        {{157, 71}, {49620, 21672, 59005}},
        {{150, 100}, {57619, 37052, 9104}}}},
  };
  for (const Case& c : cases) {
    // The output starts black, so a pixel the effect fails to write shows up against the expected
    // samples.
    Image in = Patterned(c.w, c.h), out = Constant(c.w, c.h, 0);
    QORFishEye().Apply(in, out, c.type, QORPoint(c.cx, c.cy));
    for (const auto& [p, rgb] : c.pixels)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(At(out, p.x, p.y, k), rgb[k]) << c.w << " at " << p.x << "," << p.y;
  }
}

TEST(FishEye, KeepsTheCentreAndCopiesAOnePixelColumn) {
  Image in = Patterned(120, 90);
  // The centre must map onto itself for each type, also in the corners (0, 0) and (119, 89), where
  // there are no neighbours on two sides.
  for (int type = 1; type <= 3; ++type)
    for (QORPoint centre : {QORPoint(0, 0), QORPoint(60, 45), QORPoint(119, 89), QORPoint(7, 80)}) {
      Image out = Constant(120, 90, 0);
      QORFishEye().Apply(in, out, type, centre);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(At(out, centre.x, centre.y, k), At(in, centre.x, centre.y, k)) << type;
    }
  // The last column is sampled without interpolation: a one-pixel column gives whole pixels
  // of itself, moved along it.
  Image column = Patterned(1, 50), out = Constant(1, 50, 0);
  QORFishEye().Apply(column, out, 2, QORPoint(0, 10));
  for (int y = 0; y < 50; ++y) {
    // Finds the source row by its first sample, then requires the other two samples to come from
    // that same row, which a blend of two rows would not give. The match is unique: 14393 shares
    // no factor with 65281, so the 50 first samples all differ.
    int from = 0;
    while (from < 50 && At(column, 0, from) != At(out, 0, y)) ++from;
    ASSERT_LT(from, 50) << y;
    for (int k = 1; k < 3; ++k) EXPECT_EQ(At(out, 0, y, k), At(column, 0, from, k)) << y;
  }
  // A plain copy of the column would pass the loop above, so the last row has to have moved.
  EXPECT_NE(At(out, 0, 49), At(column, 0, 49));
}

TEST(Miniature, BlendBandFadesOnBothSidesOfTheBand) {
  // Height 10, fraction 0.2: half band 1 round row 5, transition 2.
  Image base = Constant(2, 10, 0), sharp = Constant(2, 10, 1000), dest = Constant(2, 10, 7);
  // Rows 4 to 7 come out fully sharp, and rows 3 and 8 halfway at (0 + 1000) / 2 = 500. The sharp
  // part thus reaches one row further below row 5 than above it. The 7 in dest would show any row
  // left unwritten.
  QORMiniature::BlendBand(base, sharp, dest, 5, 2, 0.2);
  const int want[10] = {0, 0, 0, 500, 1000, 1000, 1000, 1000, 500, 0};
  for (int y = 0; y < 10; ++y) {
    EXPECT_EQ(At(dest, 1, y), want[y]) << y;
    // The blend is written back to base as well as to dest, so a caller cannot count on base
    // keeping its old content.
    EXPECT_EQ(At(base, 1, y), want[y]) << y;
  }
  // A transition of 0 counts as 1, and a band at the top edge is cut there.
  Image top = Constant(1, 10, 0), white = Constant(1, 10, 1000);
  // The same picture serves as base and dest here. Rows 0 and 1 are the half band and row 2 is the
  // one row of transition, still at full weight.
  QORMiniature::BlendBand(top, white, top, 0, 0, 0.2);
  const int wantTop[10] = {1000, 1000, 1000, 0, 0, 0, 0, 0, 0, 0};
  for (int y = 0; y < 10; ++y) EXPECT_EQ(At(top, 0, y), wantTop[y]) << y;
}

// The rows within trunc(H x F3 / 2) of the chosen row keep the picture, which then only
// goes through the tone step; rows far off are blurred. Type 3 keeps the narrowest band.
TEST(Miniature, KeepsTheBandSharpAndBlursAway) {
  // The last field is the half height of the band in rows: 6 round row 100 keeps rows 94 to 106.
  struct Case {
    int w, h, row, type, half;
  };
  for (const Case& c : {Case{300, 200, 100, 1, 6}, Case{300, 200, 0, 2, 4}, Case{150, 240, 200, 3, 2}}) {
    // The reference is made from a second copy of the picture, so it does not depend on whether
    // Apply changes its input.
    Image in = Patterned(c.w, c.h), original = Patterned(c.w, c.h), out = Constant(c.w, c.h, 0);
    QORMiniature().Apply(in, out, c.row, c.type);
    Image toned = Constant(c.w, c.h, 0);
    // Tone without any blur: a row of the output that equals this one was kept sharp.
    QORMiniature::ApplyTone(original, toned, c.type);
    for (int y = 0; y < c.h; ++y) {
      const bool same = std::equal(out.RowPtr(y), out.RowPtr(y) + c.w * 3, toned.RowPtr(y));
      // Three rows on each side of the band belong to the transition and are not checked. In the
      // first case these are 91 to 93 and 107 to 109.
      if (y >= c.row - c.half && y <= c.row + c.half) {
        EXPECT_TRUE(same) << "row " << y << " of type " << c.type;
      } else if (y < c.row - c.half - 3 || y > c.row + c.half + 3) {
        EXPECT_FALSE(same) << "row " << y << " of type " << c.type;
      }
    }
  }
}

TEST(Miniature, ToneGrowsWithTheType) {
  Image grey = Constant(4, 4, 200 * 256), dark = Constant(4, 4, 60 * 256);
  // Starting from the input values makes type 1 prove a change too. After that each type must push
  // the light grey higher and the dark one lower than the type before, which means growing
  // contrast.
  int last = 200 * 256, lastDark = 60 * 256;
  for (int type = 1; type <= 3; ++type) {
    Image a = Constant(4, 4, 0), b = Constant(4, 4, 0);
    QORMiniature::ApplyTone(grey, a, type);
    QORMiniature::ApplyTone(dark, b, type);
    EXPECT_GT(At(a, 0, 0), last) << type;
    EXPECT_LT(At(b, 0, 0), lastDark) << type;
    last = At(a, 0, 0);
    lastDark = At(b, 0, 0);
  }
}

TEST(BackgroundBlur, ReducesToShortSide960WithTheLongSideCapped) {
  struct Case {
    int w, h, rw, rh;
  };
  // 6000 x 2000 shrinks by 0.48 to 2880 x 960. 20000 x 1000 would become 19200 wide, so the width
  // is capped at 5000 while the short side stays 960 and the proportions are given up. Small
  // pictures are enlarged: 100 x 50 becomes 1920 x 960.
  for (const Case& c : {Case{6000, 2000, 2880, 960}, Case{20000, 1000, 5000, 960}, Case{1000, 3000, 960, 2880},
                        Case{800, 800, 960, 960}, Case{100, 50, 1920, 960}}) {
    int w = 0, h = 0;
    QORBackgroundBlur::ReducedSize(c.w, c.h, w, h);
    EXPECT_EQ(w, c.rw) << c.w << " x " << c.h;
    EXPECT_EQ(h, c.rh) << c.w << " x " << c.h;
  }
}

TEST(BackgroundBlur, DiscRowsFollowTheCircle) {
  std::vector<int> left, right;
  QORBackgroundBlur::DiscRows(1, left, right);
  // Spans are relative to the centre and the right end is exclusive. At level 1 the middle row
  // runs from -2 to 2, five pixels, and the outer rows from -1 to 1, three pixels.
  EXPECT_EQ(left, (std::vector<int>{-1, -2, -2, -2, -1}));
  EXPECT_EQ(right, (std::vector<int>{2, 3, 3, 3, 2}));
  // Every level: symmetric rows, the middle row as wide as the box, each span within it.
  for (int level = 1; level <= 10; ++level) {
    QORBackgroundBlur::DiscRows(level, left, right);
    // The radius is twice the level, so level 10 gives r = 20 and 41 rows.
    const int r = 2 * level, n = 4 * level + 1;
    ASSERT_EQ(static_cast<int>(left.size()), n);
    EXPECT_EQ(left[r], -r) << level;
    EXPECT_EQ(right[r], r + 1) << level;
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(left[j], left[n - 1 - j]) << level;
      EXPECT_EQ(right[j], 1 - left[j]) << level;
      EXPECT_GE(left[j], -r) << level;
      EXPECT_LT(left[j], 0) << level;
    }
  }
}

TEST(BackgroundBlur, HighlightsAreLoneNearWhitePointsOfTheBackground) {
  // Dark half picture with: a lone white dot, a white dot with a bright pixel 5 away, a lone
  // white dot on the object, and a pixel just below the near-white range.
  Image half = Constant(40, 30, 10 * 256);
  auto set = [&](int x, int y, int v) {
    for (int c = 0; c < 3; ++c) half.RowPtr(y)[x * 3 + c] = static_cast<uint16_t>(v);
  };
  set(10, 10, 65280);
  set(20, 10, 65280);
  set(25, 10, 65280);
  set(32, 20, 65280);
  set(10, 22, 62719);  // R + G + B = 188157, below the range
  QORImageY8 mask = Mask(80, 60, 0);
  // The mask has twice the sides of the half picture, so this block covers x 30 to 34 and y 18 to
  // 22 there and takes in the dot at (32, 20).
  for (int y = 36; y < 46; ++y)
    for (int x = 60; x < 70; ++x) mask.RowPtr(y)[x] = 1;
  std::vector<QORPoint> found;
  QORBackgroundBlur::FindHighlights(half, found, mask);
  // The dots at (20, 10) and (25, 10) rule each other out, so neither is reported.
  EXPECT_EQ(found, (std::vector<QORPoint>{QORPoint(10, 10)}));
}

TEST(BackgroundBlur, MaskDecidesWhatIsBlurred) {
  // Black left half, white right half.
  Image in = Constant(200, 120, 0);
  // Sample 300 is the red of pixel 100, three samples to a pixel, so the edge lies between columns
  // 99 and 100.
  for (int y = 0; y < 120; ++y)
    for (int i = 300; i < 600; ++i) in.RowPtr(y)[i] = 65280;
  // The masks have a quarter of the picture's sides, so Apply must also scale them.
  QORImageY8 object = Mask(50, 30, 255), background = Mask(50, 30, 0);

  Image kept = Constant(200, 120, 1);
  QORBackgroundBlur().Apply(in, kept, 5, object);
  // With everything marked as object the result equals the input to the byte; the fill of 1 proves
  // that it was written.
  EXPECT_TRUE(SameBytes(kept, in));

  Image blurred = Constant(200, 120, 1);
  QORBackgroundBlur().Apply(in, blurred, 5, background);
  // Column 98 was black and column 101 white. The blur has to carry light one way and dark the
  // other, yet leave the black side darker.
  EXPECT_GT(At(blurred, 98, 60), 0);
  EXPECT_LT(At(blurred, 101, 60), 65280);
  EXPECT_LT(At(blurred, 98, 60), At(blurred, 101, 60));
}

TEST(LensEffects, RefuseTypesLevelsPositionsAndMissingMasks) {
  Image a = Patterned(20, 10), b = Constant(20, 10, 0), empty;
  QORImageY8 mask = Mask(20, 10, 0), noMask;
  // The pictures are 20 x 10, so column 20 and row 10 are the first positions outside. The calls
  // are wrapped in functions so that each runs inside CodeOf, which turns its refusal into a code.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"fish-eye type 0", [&] { QORFishEye().Apply(a, b, 0, QORPoint(1, 1)); }},
      {"fish-eye type 4", [&] { QORFishEye().Apply(a, b, 4, QORPoint(1, 1)); }},
      {"fish-eye centre left", [&] { QORFishEye().Apply(a, b, 1, QORPoint(-1, 1)); }},
      {"fish-eye centre right", [&] { QORFishEye().Apply(a, b, 1, QORPoint(20, 1)); }},
      {"fish-eye centre below", [&] { QORFishEye().Apply(a, b, 1, QORPoint(1, 10)); }},
      {"fish-eye no picture", [&] { QORFishEye().Apply(empty, b, 1, QORPoint(1, 1)); }},
      {"miniature type 0", [&] { QORMiniature().Apply(a, b, 1, 0); }},
      {"miniature type 4", [&] { QORMiniature().Apply(a, b, 1, 4); }},
      {"miniature row -1", [&] { QORMiniature().Apply(a, b, -1, 1); }},
      {"miniature row 10", [&] { QORMiniature().Apply(a, b, 10, 1); }},
      {"blur level 0", [&] { QORBackgroundBlur().Apply(a, b, 0, mask); }},
      {"blur level 11", [&] { QORBackgroundBlur().Apply(a, b, 11, mask); }},
      {"blur without mask", [&] { QORBackgroundBlur().Apply(a, b, 1, noMask); }},
      {"blur no output", [&] { QORBackgroundBlur().Apply(a, empty, 1, mask); }},
  };
  for (const auto& [what, call] : cases) EXPECT_EQ(CodeOf(call), 3) << what;
}

// Through the engine: the jobs' values, the mask's length, and the fish-eye after the
// miniature when both are on.
TEST(LensEffects, FamiliesRunThroughTheEngineInTheirOrder) {
  phototune::test::PreviewRun run;
  ASSERT_TRUE(run.ready);
  QORParam* p = &run.param;
  // The 9s are not defaults, so each value compared below must have been written by the status
  // call.
  int type = 9, x = 9, y = 9;
  stFuncCurrentInfo info;
  QOR_EffectFishEyeStatus(p, type, x, y, info);
  EXPECT_EQ(std::vector<int>({type, x, y}), std::vector<int>({0, -1, -1}));
  QOR_EffectMiniatureStatus(p, type, x, y, info);
  EXPECT_EQ(std::vector<int>({type, x, y}), std::vector<int>({0, -1, 1}));

  QOR_EffectMiniatureOn(p, 2, 20, 5);
  QOR_EffectFishEyeOn(p, 3, 30, 10);
  ASSERT_TRUE(run.Exec());
  QOR_EffectMiniatureStatus(p, type, x, y, info);
  EXPECT_EQ(std::vector<int>({type, x, y}), std::vector<int>({2, 20, 5}));
  QOR_EffectFishEyeStatus(p, type, x, y, info);
  EXPECT_EQ(std::vector<int>({type, x, y}), std::vector<int>({3, 30, 10}));
  EXPECT_TRUE(info.isEnabled && info.canJobBack && !info.canJobForward);

  Image work(QORImageBase::sRGB);
  QORImageBase source = run.source;
  work.Create(run.kWidth, run.kHeight);
  TQConv_AnyToRAW8_8(&source, &work);
  // Apply reads one picture and writes another. The copy has to be renewed before the fish-eye, or
  // it would work on the picture from before the miniature.
  Image copy = work;
  QORMiniature().Apply(copy, work, 20, 2);
  copy = work;
  QORFishEye().Apply(copy, work, 3, QORPoint(30, 10));
  std::vector<uint8_t> want(run.out.size());
  QORImageBase wanted;
  // Lays a picture over the bytes of want, so the conversion below fills that vector directly;
  // want must outlive it.
  wanted.SetImageData(run.kWidth, run.kHeight, run.kWidth * 3, want.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
  TQConv_RAW8_8ToAny(&work, &wanted);
  EXPECT_EQ(run.out, want);

  // The blur needs its mask; a buffer shorter than the mask's sides is refused whole.
  QOR_EffectBackgroundBlurOn(p, 3);
  EXPECT_FALSE(run.Exec());
  EXPECT_EQ(run.qor.GetErrorCode(), 3);
  // Cleared by hand so that the next check sees the error of its own call.
  p->lastError = TQR_SUCCESS;
  std::vector<uint8_t> mask(32 * 24, 0);
  // One byte short of 32 * 24 = 768.
  QOR_SetObjectMask(p, mask.data(), mask.size() - 1, 32, 24);
  EXPECT_EQ(p->lastError, 3);
  p->lastError = TQR_SUCCESS;
  QOR_EffectBackgroundBlurOn(p, 3);
  // Fails again, which shows that nothing of the refused mask was kept.
  EXPECT_FALSE(run.Exec());
  p->lastError = TQR_SUCCESS;
  QOR_SetObjectMask(p, mask.data(), mask.size(), 32, 24);
  EXPECT_EQ(p->lastError, 0);
  QOR_EffectBackgroundBlurOn(p, 3);
  ASSERT_TRUE(run.Exec());
  QOR_EffectBackgroundBlurStatus(p, type, info);
  EXPECT_EQ(type, 3);
}
