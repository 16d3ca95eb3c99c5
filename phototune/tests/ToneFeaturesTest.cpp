#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "phototune/correction/BoxFilters.h"
#include "phototune/correction/RGBFineTune.h"
#include "phototune/correction/RemoveDust.h"
#include "phototune/correction/RemoveGraundwork.h"
#include "phototune/correction/ToneTable.h"
#include "TestImages.h"

using phototune::test::CodeOf;
using phototune::test::At;
using phototune::test::Constant;
using phototune::test::FillRandom;

namespace {

// The dust fill as written, window by window: the reference the running sums must meet.
void SlowDust(QORImageRAW8_8& in, QORImageRAW8_8& out, int cx, int cy, int r) {
  if (cx + r == in.GetWidth() || cy + r == in.GetHeight()) --r;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      if (dx * dx + dy * dy > r * r) continue;
      const double dist = std::sqrt(double(dx * dx + dy * dy));
      const int e = r - int(dist + 0.5) + 2;
      long long s[3] = {0, 0, 0}, n = 0;
      for (int j = -e; j <= e; ++j)
        for (int i = -e; i <= e; ++i) {
          const int x = cx + dx + i, y = cy + dy + j;
          if (x < 0 || y < 0 || x >= in.GetWidth() || y >= in.GetHeight()) continue;
          if ((dx + i) * (dx + i) + (dy + j) * (dy + j) < r * r) continue;
          for (int c = 0; c < 3; ++c) s[c] += At(in, x, y, c);
          ++n;
        }
      const double w = dist * dist / (double(r) * r);
      for (int c = 0; c < 3; ++c) {
        const double v = double(s[c] / n) * (1 - w) + At(in, cx + dx, cy + dy, c) * w;
        out.RowPtr(cy + dy)[(cx + dx) * 3 + c] = static_cast<uint16_t>(std::min<long long>((long long)v, 65280));
      }
    }
}

}  // namespace

TEST(BrightnessContrast, TableReproducesTheWorkedNumbers) {
  struct Row { int contrast, brightness, index, value; };
  const Row rows[] = {
      {0, 0, 0, 0},          {0, 0, 40000, 40000},      {0, 0, 65535, 65280},
      {0, 100, 39679, 65279}, {0, 100, 39680, 65280},   {0, -100, 25600, 0},
      {100, 0, 32767, 0},     {100, 0, 32768, 32768},   {100, 0, 32769, 65280},
      // d = 32767: v = (40000 - 32768) * 65536 / 32769 = 14463
      {50, 0, 40000, 47231},
      // d = -32767: v = (40000 - 32768) * 32769 / 65536 = 3616
      {-50, 0, 40000, 36384}, {-50, 0, 0, 16384},
  };
  QORToneTable table;
  for (const Row& r : rows) {
    TQBrightnessContrast_Produce(r.contrast, r.brightness, table);
    EXPECT_EQ(table.Entries()[r.index], r.value) << r.contrast << " " << r.brightness << " " << r.index;
  }
  EXPECT_EQ(CodeOf([&] { TQBrightnessContrast_Produce(101, 0, table); }), 3);
  EXPECT_EQ(CodeOf([&] { TQBrightnessContrast_Produce(0, -101, table); }), 3);

  QORImageRAW8_8 img = Constant(4, 2, 40000);
  TQBrightnessContrast_Produce(50, 0, table);
  TQBrightnessContrast_Apply(img, img, table);
  EXPECT_EQ(At(img, 3, 1, 2), 47231);
}

TEST(FineTune, CurvesReproduceTheWorkedNumbers) {
  std::vector<double> r(65281), g(65281), b(65281);
  auto identity = [&] { TQCurve_Identity(r.data(), g.data(), b.data()); };

  identity();
  TQCurve_Contrast(r.data(), 1);  // contrast -127
  EXPECT_DOUBLE_EQ(r[0], 127.0 * 65281 / 256);
  EXPECT_DOUBLE_EQ(r[65280], (2.0 * 65280 + 127.0 * 65281) / 256);
  identity();
  TQCurve_Contrast(r.data(), 200);  // an S through the midpoint
  EXPECT_LT(r[16000], 16000.0);
  EXPECT_GT(r[50000], 50000.0);
  EXPECT_NEAR(r[1] - r[0], std::pow(56.0 / 200.0, 2), 1e-3);
  identity();
  TQCurve_Brightness(r.data(), 255);  // brightness 127
  EXPECT_NEAR(r[0], 127.0 * 65281 / 256, 0.5);
  identity();
  TQCurve_Gain(r.data(), 255);
  EXPECT_NEAR(r[1000], 1000.0 * 256 / 129, 1e-9);
  EXPECT_EQ(r[60000], 65280.0);
  TQCurve_Gain(g.data(), 1);
  EXPECT_NEAR(g[1000], 1000.0 * 129 / 256, 1e-9);
  identity();
  TQCurve_Gain(r.data(), 128);
  EXPECT_EQ(r[1234], 1234.0);

  // Defaults: only the gamma of mid level 128, applied by the channel and the all column.
  QORFineTuneValues v = {{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}, {128, 128, 128, 128},
                         {0, 0, 0, 0}, {0, 0, 0}};
  TQRGBFineTune_Produce(r.data(), g.data(), b.data(), &v);
  const double gamma = std::log(0.5) / std::log(32768.0 / 65280.0);
  EXPECT_NEAR(gamma, 1.0057, 1e-4);
  EXPECT_NEAR(r[32640], std::pow(std::pow(0.5, gamma), gamma) * 65280, 1e-6);
  EXPECT_EQ(r[65280], 65280.0);

  v.black[1] = 100, v.mid[1] = 100, v.white[1] = 200;
  EXPECT_EQ(CodeOf([&] { TQRGBFineTune_Produce(r.data(), g.data(), b.data(), &v); }), 3);
  v.mid[1] = 150, v.gain[2] = 128;
  EXPECT_EQ(CodeOf([&] { TQRGBFineTune_Produce(r.data(), g.data(), b.data(), &v); }), 3);

  // Applying: the curve's value truncated, the index held to 65280.
  QORImageRAW8_8 img = Constant(2, 2, 65535);
  for (int i = 0; i < 65281; ++i) r[i] = g[i] = b[i] = i / 2.0 + 0.75;
  TQRGBFineTune_Apply(img, img, r.data(), g.data(), b.data());
  EXPECT_EQ(At(img, 1, 1), 32640);
  QORImageRAW8_8 before = Constant(2, 2, 100), after = Constant(2, 2, 7);
  TQRGBFineTune_Apply(before, after, nullptr, g.data(), b.data());  // no curve: passed through
  EXPECT_EQ(At(after, 0, 0), 100);
}

// The one-pass road of the tone stage: the tone table and the curves folded into one
// table per channel give every sample what the two applies in turn give.
TEST(FineTune, FoldedTablesGiveWhatTheTwoAppliesGive) {
  QORFineTuneCurves curves;
  const QORFineTuneValues v = {{10, 0, -5, 0}, {0, 30, 0, 15}, {250, 255, 240, 255}, {128, 110, 140, 128},
                               {0, 5, 0, 0}, {0, 5, -20}};
  TQRGBFineTune_ProduceFor(curves, v);
  QORToneTable table;
  TQBrightnessContrast_Produce(25, 20, table);
  std::vector<uint16_t> folded(3 * 65536);
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {7, 1}, {1, 5}, {33, 17}, {64, 3}};
  for (const bool withTable : {true, false}) {
    TQRGBFineTune_Fold(withTable ? table.Entries() : nullptr, curves, folded.data());
    for (const auto& size : sizes) {
      QORImageRAW8_8 in(QORImageBase::sRGB);
      FillRandom(in, size.w, size.h, static_cast<unsigned>(size.w * 131 + size.h));
      QORImageRAW8_8 plain = Constant(size.w, size.h, 0), fast = Constant(size.w, size.h, 0);
      if (withTable) {
        TQBrightnessContrast_Apply(in, plain, table);
        TQRGBFineTune_Apply(plain, plain, curves.r.get(), curves.g.get(), curves.b.get());
      } else {
        TQRGBFineTune_Apply(in, plain, curves.r.get(), curves.g.get(), curves.b.get());
      }
      TQRGBFineTune_ApplyFolded(in, fast, folded.data());
      EXPECT_TRUE(phototune::test::SameBytes(plain, fast)) << size.w << "x" << size.h << " table " << withTable;
    }
  }

  // The curves are built again when the values change, and only then.
  std::vector<double> r(65281), g(65281), b(65281);
  QORFineTuneValues other = v;
  other.gain[0] = 40;
  TQRGBFineTune_ProduceFor(curves, other);
  TQRGBFineTune_Produce(r.data(), g.data(), b.data(), &other);
  EXPECT_EQ(std::vector<double>(curves.r.get(), curves.r.get() + 65281), r);
  curves.r[100] = -1;  // marks the curves: the same values again reuse them
  TQRGBFineTune_ProduceFor(curves, other);
  EXPECT_EQ(curves.r[100], -1);

  // Curves of another context's values come as a copy of their own, whichever values came
  // last: the mark stays in the curves it was made in, and invalid values still fail.
  const QORFineTuneValues& changed = other;
  for (const QORFineTuneValues* values : {&changed, &v, &v, &changed}) {
    QORFineTuneCurves fresh;
    TQRGBFineTune_ProduceFor(fresh, *values);
    TQRGBFineTune_Produce(r.data(), g.data(), b.data(), values);
    EXPECT_EQ(std::vector<double>(fresh.r.get(), fresh.r.get() + 65281), r);
    EXPECT_EQ(std::vector<double>(fresh.g.get(), fresh.g.get() + 65281), g);
    EXPECT_EQ(std::vector<double>(fresh.b.get(), fresh.b.get() + 65281), b);
  }
  QORFineTuneValues invalid = v;
  invalid.gain[1] = 200;
  QORFineTuneCurves refused;
  EXPECT_EQ(CodeOf([&] { TQRGBFineTune_ProduceFor(refused, invalid); }), 3);
  EXPECT_FALSE(refused.built);
}

TEST(Sharpness, RadiusAndATestPattern) {
  struct Row { int w, h, level, radius; };
  for (const Row& r : {Row{100, 100, 10, 10}, Row{12000, 13000, 10, 90}, Row{2400, 3000, 1, 2}, Row{600, 800, 3, 3}})
    EXPECT_EQ(TQBoxRadius(r.w, r.h, r.level), r.radius) << r.w << " " << r.level;

  // A bright vertical line on grey: level 1 gives a 3 x 3 box, so the line rises by
  // 2v - mean and its neighbours fall; a constant image stays constant.
  QORImageRAW8_8 in = Constant(9, 9, 25600), out = Constant(9, 9, 0);
  for (int y = 0; y < 9; ++y) in.RowPtr(y)[4 * 3] = 51200;
  TQSharpness_Apply(in, out, 1, nullptr, nullptr);
  EXPECT_EQ(At(out, 4, 4), 65280);  // 2 * 51200 - 34133, held to 65280
  EXPECT_EQ(At(out, 3, 4), 2 * 25600 - (3 * 51200 + 6 * 25600) / 9);
  EXPECT_EQ(At(out, 1, 4), 25600);
  EXPECT_EQ(At(out, 3, 0), 2 * 25600 - (2 * 51200 + 4 * 25600) / 6);  // box clipped at the top
  EXPECT_EQ(At(out, 4, 4, 1), 25600);

  TQShadeoff_Apply(in, out, 1, nullptr, nullptr);
  EXPECT_EQ(At(out, 3, 4), (3 * 51200 + 6 * 25600) / 9);
  EXPECT_EQ(CodeOf([&] { TQSharpness_Apply(in, out, 11, nullptr, nullptr); }), 3);
}

namespace {

// Both filters' rows fed through a ring of only the rows the box reads, each input row
// copied in just before the first output row that needs it and overwritten after.
QORImageRAW8_8 ThroughRing(TQBoxRows::Kind kind, QORImageRAW8_8& in, int level) {
  const int w = in.GetWidth(), h = in.GetHeight();
  TQBoxRows box(kind, w, h, level, nullptr, nullptr);
  QORImageRAW8_8 ring = Constant(w, box.RowsRead(), 0), out = Constant(w, h, 0);
  const TQRows rows{reinterpret_cast<uint8_t*>(ring.GetImagePtr()), ring.GetStride(), ring.GetHeight()};
  int fed = 0;
  for (int y = 0; y < h; ++y) {
    for (; fed < std::min(h, y + box.Radius() + 1); ++fed)
      std::copy(in.RowPtr(fed), in.RowPtr(fed) + w * 3, rows.Row(fed));
    box.Row(y, rows, out.RowPtr(y));
  }
  box.Done();
  return out;
}

}  // namespace

// The sliding sums against the box summed pixel by pixel and divided, clipped at every edge,
// on full-range samples (the largest sums), odd widths, one row and one column; whole
// pictures and rows through a ring alike.
TEST(Sharpness, SlidingBoxEqualsTheBoxSummedPixelByPixel) {
  const struct {
    int w, h, level;
  } cases[] = {{1, 1, 1}, {13, 1, 2}, {1, 9, 3}, {31, 17, 2}, {4, 25, 10}, {57, 23, 6}};
  for (const auto& c : cases) {
    QORImageRAW8_8 in(QORImageBase::sRGB);
    FillRandom(in, c.w, c.h, static_cast<unsigned>(c.w * 7 + c.h * 3 + c.level));
    QORImageRAW8_8 sharp = Constant(c.w, c.h, 0), soft = Constant(c.w, c.h, 0);
    TQSharpness_Apply(in, sharp, c.level, nullptr, nullptr);
    TQShadeoff_Apply(in, soft, c.level, nullptr, nullptr);
    const int r = TQBoxRadius(c.w, c.h, c.level);
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          int64_t sum = 0, n = 0;
          for (int v = std::max(0, y - r); v <= std::min(c.h - 1, y + r); ++v)
            for (int u = std::max(0, x - r); u <= std::min(c.w - 1, x + r); ++u, ++n) sum += At(in, u, v, ch);
          const int64_t mean = sum / n;
          wrong += At(soft, x, y, ch) != std::min<int64_t>(mean, 65280);
          wrong += At(sharp, x, y, ch) != std::clamp<int64_t>(2 * At(in, x, y, ch) - mean, 0, 65280);
        }
    EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " level " << c.level;
    QORImageRAW8_8 ringSharp = ThroughRing(TQBoxRows::kSharpen, in, c.level);
    QORImageRAW8_8 ringSoft = ThroughRing(TQBoxRows::kShadeoff, in, c.level);
    EXPECT_TRUE(phototune::test::SameBytes(ringSharp, sharp)) << c.w << "x" << c.h;
    EXPECT_TRUE(phototune::test::SameBytes(ringSoft, soft)) << c.w << "x" << c.h;
  }
}

TEST(Sharpness, ACallbackThatStopsLeavesTheImageAsItWas) {
  QORImageRAW8_8 in(QORImageBase::sRGB), out(QORImageBase::sRGB);
  FillRandom(in, 40, 40, 1, 65280);
  out = Constant(40, 40, 0);
  std::vector<int> seen;
  struct Probe { std::vector<int>* seen; bool stopAt; };
  auto record = [](int p, void* d) {
    auto* probe = static_cast<Probe*>(d);
    probe->seen->push_back(p);
    return !(probe->stopAt && p >= 50);
  };
  Probe go{&seen, false};
  TQSharpness_Apply(in, out, 2, record, &go);
  EXPECT_EQ(seen.front(), 2);  // row 1 of 40
  EXPECT_EQ(seen.back(), 100);
  seen.clear();
  Probe stop{&seen, true};
  TQShadeoff_Apply(in, out, 2, record, &stop);
  EXPECT_EQ(seen.back(), 52);
  EXPECT_TRUE(phototune::test::SameBytes(in, out));
}

TEST(RemoveGraundwork, LiftsWhiteAndKeepsBlack) {
  struct Row { uint16_t in; int level; uint16_t out; };
  // 200^3 * 5 / 2^21 = 19.07: 219.07 * 256 = 56082; 10^3 * 10 / 2^21 lifts 10 by 0.005
  for (const Row& r : {Row{0, 10, 0}, Row{65280, 1, 65280}, Row{65280, 10, 65280}, Row{51200, 5, 56082}, Row{2560, 10, 2561}}) {
    QORImageRAW8_8 img = Constant(2, 1, r.in);
    TQRemoveGraundwork_Apply(img, img, r.level);
    EXPECT_EQ(At(img, 1, 0, 2), r.out) << r.in << " " << r.level;
  }
  QORImageRAW8_8 img = Constant(2, 1, 0);
  EXPECT_EQ(CodeOf([&] { TQRemoveGraundwork_Apply(img, img, 0); }), 3);
}

// The running sums give the fill of the window-by-window sums, centre, rim and edges alike.
TEST(RemoveDust, RunningSumsMatchTheWindowByWindowFill) {
  struct Row { int cx, cy, r; };
  for (const Row& c : {Row{20, 20, 7}, Row{7, 7, 7}, Row{33, 20, 7}, Row{20, 35, 5}, Row{10, 12, 1}}) {
    QORImageRAW8_8 in(QORImageBase::sRGB);
    FillRandom(in, 40, 40, static_cast<unsigned>(c.cx * 100 + c.r), 65280);
    QORImageRAW8_8 fast = in, slow = in;
    TQRemoveDust_Apply(in, fast, QORCircle(c.cx, c.cy, c.r));
    SlowDust(in, slow, c.cx, c.cy, c.r);
    EXPECT_TRUE(phototune::test::SameBytes(fast, slow)) << c.cx << "," << c.cy << " r " << c.r;
  }
  // The centre of a dark spot on white takes the white around it.
  QORImageRAW8_8 spot = Constant(30, 30, 65280);
  for (int y = 13; y <= 17; ++y)
    for (int x = 13; x <= 17; ++x) spot.RowPtr(y)[x * 3] = 0;
  QORImageRAW8_8 out = spot;
  TQRemoveDust_Apply(spot, out, QORCircle(15, 15, 4));
  EXPECT_EQ(At(out, 15, 15), 65280);

  // Touching the right edge: radius 1 reduces to nothing and leaves the image as it was.
  QORImageRAW8_8 edge(QORImageBase::sRGB);
  FillRandom(edge, 10, 10, 3, 65280);
  QORImageRAW8_8 kept = edge;
  TQRemoveDust_Apply(edge, kept, QORCircle(9, 5, 1));
  EXPECT_TRUE(phototune::test::SameBytes(edge, kept));
  EXPECT_EQ(CodeOf([&] { TQRemoveDust_Apply(edge, kept, QORCircle(8, 5, 3)); }), 3);
}
