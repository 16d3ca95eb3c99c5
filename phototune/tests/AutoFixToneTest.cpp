// The histogram tone curve of the automatic fix and the tuning tables it and the scene
// classifier are built from.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "TestImages.h"
#include "phototune/autofix/AutoFixHandlers.h"
#include "phototune/autofix/SceneDecision.h"
#include "phototune/autofix/SceneReferences.h"
#include "phototune/autofix/ToneBlocks.h"
#include "phototune/autofix/ToneCurve.h"

using phototune::test::CodeOf;

namespace {

// The fields of a block, as its layout names them.
struct BlockView {
  const unsigned char* b;
  int n, subs;
  int Classes() const { return n; }
  int ClassSize(int k) const { return b[6 + k]; }
  int RowCount(int s) const { return b[6 + n + s]; }
  int ClassBelow(int k) const { return b[6 + n + subs + k]; }
  int SubBelow(int s) const { return b[6 + 2 * n + subs + 2 * s]; }
  int SubValue(int s) const { return b[7 + 2 * n + subs + 2 * s]; }
  int RowsAt() const { return 6 + 2 * n + 3 * subs; }
  explicit BlockView(const QORToneBlock& block) : b(block.bytes), n(block.bytes[5]), subs(0) {
    for (int k = 0; k < n; ++k) subs += b[6 + k];
  }
};

// A one-class, one-sub-entry block with the given rows, its length and checksum filled in.
std::vector<unsigned char> MakeBlock(int v, const std::vector<std::vector<unsigned char>>& rows) {
  std::vector<unsigned char> b = {0, 0, 10, 40, 128, 1, 1, static_cast<unsigned char>(rows.size()), 255, 101,
                                  static_cast<unsigned char>(v)};
  for (const auto& r : rows) b.insert(b.end(), r.begin(), r.end());
  const size_t length = b.size() + 1;
  b[0] = static_cast<unsigned char>(length & 0xFF);
  b[1] = static_cast<unsigned char>(length >> 8);
  b.push_back(static_cast<unsigned char>(std::accumulate(b.begin(), b.end(), 0u) & 0xFF));
  return b;
}

// A type-3 row of (mantissa, exponent) pairs.
std::vector<unsigned char> PolynomialRow(int threshold, const std::vector<std::pair<int, int>>& c) {
  std::vector<unsigned char> r = {static_cast<unsigned char>(threshold), 3};
  for (int k = 0; k < 6; ++k) {
    const auto [m, e] = k < static_cast<int>(c.size()) ? c[k] : std::pair<int, int>{0, 0};
    const uint32_t u = static_cast<uint32_t>(m) & 0xFFFFFF;
    r.insert(r.end(), {static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 8),
                       static_cast<unsigned char>(u), static_cast<unsigned char>(static_cast<int8_t>(e))});
  }
  return r;
}

QORToneNodes Identity() {
  QORToneNodes n{};
  for (int i = 0; i < 256; ++i) n[i] = i * 256;
  return n;
}

}  // namespace

TEST(AutoFixTables, SceneReferencesKeepTheirLabelsWeightsAndTellingRows) {
  struct Range {
    int first, last, label;
    uint8_t telling[8];
  };
  const Range ranges[] = {{0, 267, 5, {96, 59, 70, 71, 83, 33, 11, 24}},
                          {268, 410, 4, {0, 0, 0, 0, 0, 0, 0, 0}},
                          {411, 577, 6, {12, 12, 5, 12, 20, 21, 6, 6}},
                          {578, 602, 1, {68, 50, 42, 54, 76, 72, 10, 14}}};
  int full = 0;
  for (const Range& r : ranges) {
    const QORSceneReference& first = kSceneReferences[r.first];
    EXPECT_TRUE(std::equal(std::begin(r.telling), std::end(r.telling), first.features)) << r.label;
    EXPECT_EQ(first.weight, 100) << r.label;
    for (int i = r.first; i <= r.last; ++i) {
      const QORSceneReference& row = kSceneReferences[i];
      ASSERT_EQ(row.label, r.label) << i;
      ASSERT_GE(row.weight, 47) << i;
      ASSERT_LE(row.weight, 100) << i;
      for (uint8_t f : row.features) ASSERT_LE(f, 100) << i;
      full += row.weight == 100;
    }
  }
  EXPECT_EQ(full, 373);
}

// One textured grey cell of a photo (features as the analysis measures them) as taken and a
// stop and a half, two and a half and four and a half stops under, a skin-tone cell, and the
// shadows of well-exposed photos (a dark mean, yet highlights that reach far up): the
// references tell ordinary, dim, near-black and skin regions apart, and a shadow of a good
// photo is no dim region that asks for brightening.
TEST(AutoFixTables, SceneReferencesTellACellByItsExposure) {
  struct Case {
    const char* name;
    QORCellFeatures features;
    int32_t label;
  };
  const Case cases[] = {
      {"as taken", {52, 52, 48, 51, 82, 78, 9, 7}, 5},
      {"1.5 stops under", {31, 31, 29, 31, 51, 51, 5, 5}, 6},
      {"2.5 stops under", {22, 22, 20, 22, 38, 38, 4, 4}, 6},
      {"4.5 stops under", {10, 10, 9, 10, 18, 19, 2, 2}, 4},
      {"skin", {70, 52, 42, 56, 78, 60, 10, 14}, 1},
      {"shadow reaching 70 %", {20, 20, 18, 20, 70, 80, 8, 8}, 5},
      {"shadow reaching 60 %", {15, 15, 15, 15, 60, 70, 6, 6}, 5},
  };
  for (const Case& c : cases) {
    const QORPrototypeMatch m = TQNearestPrototype(c.features, kSceneReferences, kSceneReferenceCount);
    EXPECT_EQ(m.label, c.label) << c.name;
    EXPECT_GT(m.certainty, 0) << c.name;
  }
}

TEST(AutoFixTables, ToneBlocksHaveTheirLayoutsAndChecksums) {
  struct Expect {
    QORToneBlockId id;
    int length, weight, dark, middle;
    std::vector<int> classes, sizes;
  };
  const Expect expects[] = {
      {kToneBlockA, 509, 10, 40, 128, {109, 184, 215, 255}, {1, 2, 3, 5}},
      {kToneBlockA1, 509, 10, 40, 128, {109, 184, 215, 255}, {1, 2, 3, 5}},
      {kToneBlockB, 462, 10, 40, 128, {109, 179, 229, 255}, {1, 2, 3, 5}},
      {kToneBlockC, 243, 10, 10, 60, {99, 199, 255}, {1, 2, 3}},
      {kToneBlockD, 564, 10, 40, 128, {109, 144, 199, 224, 255}, {1, 1, 2, 3, 5}},
      {kToneBlockE, 272, 10, 30, 90, {109, 199, 255}, {1, 2, 4}},
  };
  for (const Expect& e : expects) {
    const QORToneBlock& block = kToneBlocks[e.id];
    const unsigned char* b = block.bytes;
    ASSERT_EQ(block.length, e.length) << e.id;
    EXPECT_EQ(b[0] + 256 * b[1], e.length) << e.id;
    EXPECT_EQ(std::accumulate(b, b + e.length - 1, 0u) & 0xFF, b[e.length - 1]) << e.id;
    EXPECT_EQ(b[2], e.weight);
    EXPECT_EQ(b[3], e.dark);
    EXPECT_EQ(b[4], e.middle);
    const BlockView v(block);
    ASSERT_EQ(v.Classes(), static_cast<int>(e.classes.size())) << e.id;
    // Every class ends with a sub-entry below 101 and every sub-entry with a row below 101,
    // and the rows fill the block up to its checksum.
    int s = 0, at = v.RowsAt();
    for (int k = 0; k < v.Classes(); ++k) {
      EXPECT_EQ(v.ClassBelow(k), e.classes[k]) << e.id;
      ASSERT_EQ(v.ClassSize(k), e.sizes[k]) << e.id;
      for (int j = 0; j < v.ClassSize(k); ++j, ++s) {
        if (j + 1 == v.ClassSize(k)) {
          EXPECT_EQ(v.SubBelow(s), 101) << e.id;
        }
        int last = 0;
        for (int r = 0; r < v.RowCount(s); ++r) {
          last = b[at];
          const int type = b[at + 1];
          ASSERT_TRUE(type >= 1 && type <= 3) << e.id;
          at += type == 3 ? 26 : type == 2 ? 3 : 2;
        }
        EXPECT_EQ(last, 101) << e.id << " sub-entry " << s;
      }
    }
    EXPECT_EQ(at, e.length - 1) << e.id;
  }
  // The last class's values and knees as the blocks are described.
  const BlockView b(kToneBlocks[kToneBlockB]), d(kToneBlocks[kToneBlockD]), e(kToneBlocks[kToneBlockE]);
  const int bValues[] = {85, 90, 100, 100, 115}, dValues[] = {85, 90, 100, 100, 120}, eValues[] = {90, 100, 100, 100};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(b.SubValue(b.subs - 5 + k), bValues[k]);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(d.SubValue(d.subs - 5 + k), dValues[k]);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(e.SubValue(e.subs - 4 + k), eValues[k]);
  EXPECT_EQ(kToneBlocks[kToneBlockB].bytes[kToneBlocks[kToneBlockB].length - 2], 30);  // K of the last row
  EXPECT_EQ(kToneBlocks[kToneBlockD].bytes[kToneBlocks[kToneBlockD].length - 2], 35);
}

TEST(AutoFixTone, BlockSelection) {
  struct Case {
    int flash, time, sceneClass, faces, faceSize;
    QORToneBlockId block;
  };
  const Case cases[] = {{0, 0, 0, 0, 0, kToneBlockA},  {0, 0, 5, 0, 0, kToneBlockA1}, {0, 0, 3, 0, 0, kToneBlockA1},
                        {0, 0, 1, 0, 0, kToneBlockB},  {0, 0, 4, 0, 0, kToneBlockC},  {0, 0, 2, 0, 0, kToneBlockC},
                        {0, 0, 4, 1, 31, kToneBlockB}, {0, 0, 4, 1, 30, kToneBlockC}, {1, 0, 0, 0, 0, kToneBlockD},
                        {1, 0, 5, 0, 0, kToneBlockA1}, {1, 0, 4, 0, 0, kToneBlockE},  {1, 1, 0, 0, 0, kToneBlockE},
                        {1, 2, 1, 0, 0, kToneBlockE},  {0, 5, 6, 0, 0, kToneBlockA}};
  for (const Case& c : cases)
    EXPECT_EQ(TQToneParams_Select(c.flash, c.time, c.sceneClass, c.faces, c.faceSize), c.block)
        << c.flash << " " << c.time << " " << c.sceneClass << " " << c.faces << " " << c.faceSize;
}

TEST(AutoFixTone, DecimalArithmetic) {
  const QORDecimal p = TQDecimal_Multiply({123456, -6}, {255, 0});
  EXPECT_EQ(p.mantissa, 3149);
  EXPECT_EQ(p.exponent, -2);
  const QORDecimal s = TQDecimal_Add({-425000, -4}, {1417, -3});
  EXPECT_EQ(s.mantissa, -425000 + 14170);
  EXPECT_EQ(s.exponent, -4);
  const QORDecimal r = TQDecimal_Add({123456, -8}, {0, 0});  // 0.00123456 -> 12 x 10^-4
  EXPECT_EQ(r.mantissa, 12);
}

TEST(AutoFixTone, CurveShapes) {
  QORToneNodes n = Identity();
  // y = 1.214 x: node 100 is (1214000 + 5000) x 256 / 10000.
  const QORDecimal gain[6] = {{0, 0}, {1214, -3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
  TQToneCurve_Polynomial(gain, n);
  EXPECT_EQ(n[100], 1219000 * 256 / 10000);
  EXPECT_EQ(n[255], 65280);  // held at the top
  // A power of v = 50 is x^1.99; the node follows pow() within one 8.8 unit.
  TQToneCurve_Power(50, n);
  for (int i : {1, 64, 128, 200, 255})
    EXPECT_NEAR(n[i], std::floor((255 * std::pow(i / 255.0, 1.99) + 0.5) * 256), 1.0) << i;
  // A knee keeps the identity below 0.8 K and rises steadily above it.
  TQToneCurve_Knee(85, 30, n);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(n[i], i * 256);
  for (int i = 1; i < 256; ++i) EXPECT_GE(n[i], n[i - 1] - 256) << i;
  EXPECT_EQ(CodeOf([&] { TQToneCurve_Knee(85, 0, n); }), 16);
  EXPECT_EQ(CodeOf([&] { TQToneCurve_Knee(85, 255, n); }), 16);
  EXPECT_EQ(CodeOf([&] { TQToneCurve_Knee(85, 250, n); }), 14);  // its smoothing would leave the curve
}

TEST(AutoFixTone, RemapAndShares) {
  std::array<int64_t, 256> h{};
  h[50] = 10;
  h[100] = 30;
  // Levels 50..100 spread onto 0..255: each source level lands on five output levels apart,
  // the gaps filled by steps, every filled level lowered by one.
  const std::array<int64_t, 256> r = TQHistogram_Remap(h, 50, 100, 0, 255);
  EXPECT_EQ(r[0], 10);
  EXPECT_EQ(r[255], 30);
  EXPECT_EQ(r[128], 0);
  EXPECT_EQ(CodeOf([&] { TQHistogram_Remap(h, 50, 50, 0, 255); }), 16);
  EXPECT_EQ(CodeOf([&] { TQHistogram_Remap(h, 0, 255, 7, 7); }), 16);
  std::array<int64_t, 256> split{};
  split[10] = 25;
  split[100] = 25;
  split[200] = 50;
  const QORHistogramShares s = TQHistogram_Shares(split, kToneBlocks[kToneBlockA].bytes, 240);
  EXPECT_EQ(s.dark, 2500);
  EXPECT_EQ(s.middle, 2500);
  EXPECT_EQ(s.weighted, 5000);
  EXPECT_EQ(CodeOf([&] { TQHistogram_Shares({}, kToneBlocks[kToneBlockA].bytes, 240); }), 16);
}

TEST(AutoFixTone, BlockRunFailuresKeepTheIdentity) {
  QORHistogramShares shares;
  shares.whiteOutput = 255;
  QORToneNodes n = Identity();
  {
    std::vector<unsigned char> damaged(kToneBlocks[kToneBlockA].bytes,
                                       kToneBlocks[kToneBlockA].bytes + kToneBlocks[kToneBlockA].length);
    damaged.back() ^= 1;
    EXPECT_EQ(CodeOf([&] { TQToneParams_Run(damaged.data(), static_cast<int>(damaged.size()), shares, n); }), 16);
  }
  const std::vector<unsigned char> plain = MakeBlock(100, {{101, 1}});
  EXPECT_EQ(CodeOf([&] { TQToneParams_Run(plain.data(), static_cast<int>(plain.size()), shares, n); }), 16);
  const std::vector<unsigned char> truncated = MakeBlock(90, {{101, 3, 0, 0}});
  EXPECT_EQ(CodeOf([&] { TQToneParams_Run(truncated.data(), static_cast<int>(truncated.size()), shares, n); }), 16);
  EXPECT_EQ(n, Identity());
}

namespace {

// A state whose luma table is an even ramp and whose levels span the whole range.
struct ToneSetup {
  QORAutoFixState state;
  QORAutoFixCurves set;
  ToneSetup() {
    for (int i = 0; i < 256; ++i) state.analysis.lumaTable[i] = 100 + (i % 5);
    set.Reset();
    set.blackInput = 0;
    set.whiteInput = 255;
    set.blackOutput = 0;
    set.whiteOutput = 255;
  }
};

}  // namespace

TEST(AutoFixTone, HistogramCurveOfTheBuiltInBlocks) {
  struct Case {
    int sceneClass, flash, time;
  };
  const Case cases[] = {{0, 0, 0}, {5, 0, 0}, {1, 0, 0}, {4, 0, 0}, {0, 1, 0}, {0, 1, 3}};
  for (const Case& c : cases) {
    ToneSetup t;
    t.state.sceneClass = c.sceneClass;
    t.state.flashFired = c.flash;
    t.state.exposureTime = c.time;
    const int code = CodeOf([&] { TQAutoFix_HistogramCurve(&t.state, &t.set); });
    ASSERT_TRUE(code == 0 || code == 16 || code == 14) << c.sceneClass;
    for (int i = 0; i < 256; ++i) {
      ASSERT_GE(t.set.nodes[i], 0);
      ASSERT_LE(t.set.nodes[i], 65280);
    }
  }
  // A dark photo (levels 0..80 only) without flash: block A's last class, the knee of v 110,
  // which lifts the middle.
  ToneSetup dark;
  for (int i = 0; i < 256; ++i) dark.state.analysis.lumaTable[i] = i <= 80 ? 100 : 0;
  ASSERT_EQ(CodeOf([&] { TQAutoFix_HistogramCurve(&dark.state, &dark.set); }), 0);
  EXPECT_GT(dark.set.nodes[128], 128 * 256);
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(dark.set.nodes[i], i * 256);
  // No levels to spread: the producer is told there is no curve.
  ToneSetup flat;
  flat.set.whiteInput = 0;
  EXPECT_EQ(CodeOf([&] { TQAutoFix_HistogramCurve(&flat.state, &flat.set); }), 16);
}

TEST(AutoFixTone, CurvesClippingMoreThanTenEndNodesAreRefused) {
  // y = x - 30 maps the darkest 30 levels to 0; y = x - 9 only the darkest nine.
  struct Case {
    int offset;
    bool identity;
  };
  const Case cases[] = {{-300000, true}, {-90000, false}};
  for (const Case& c : cases) {
    const std::vector<unsigned char> block = MakeBlock(100, {PolynomialRow(101, {{c.offset, -4}, {1, 0}})});
    QORHistogramShares shares;
    shares.whiteOutput = 255;
    QORToneNodes n = Identity();
    TQToneParams_Run(block.data(), static_cast<int>(block.size()), shares, n);
    ASSERT_NE(n, Identity());
    TQToneNodes_Guard(n);
    EXPECT_EQ(n == Identity(), c.identity) << c.offset;
  }
}
