// The work image, the pyramid chain and the level maps.
#include <gtest/gtest.h>

#include <random>

#include "facefind/detect/LevelMaps.h"
#include "facefind/detect/WorkImage.h"
#include "facefind/tests/FdTestModel.h"

using namespace facefind;
using namespace facefind::test;

namespace {

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on each
// run.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng() % 256);
  return v;
}

// Rows are padded to a multiple of four bytes: 21 pixels take 63 bytes and a stride of 64. The
// record borrows px, so the vector must outlive any read of pixels.
FdImageInfo Bgr(const std::vector<uint8_t>& px, int w, int h, bool bottomUp) {
  FdImageInfo info{};
  info.pixels = px.data();
  info.width = static_cast<uint16_t>(w), info.height = static_cast<uint16_t>(h);
  info.stride = (w * 3 + 3) / 4 * 4;
  info.bytesPerPixel = 3, info.redOffset = 2, info.greenOffset = 1, info.blueOffset = 0;
  info.bottomUp = bottomUp;
  return info;
}

}  // namespace

TEST(FaceFindWorkImage, ReducedOnlyWhenBothSidesExceedTheWorkSize) {
  FdDetectOption o = Defaults();
  // The long side is 555 and the short one 416, whichever way the picture lies. 640 x 480 keeps
  // its shape at 555 x 416, since 640 * 416 / 480 is 554.7; 700 x 400 stays whole because 400 does
  // not exceed 416.
  o.word[1] = 555, o.word[2] = 416;
  struct Case {
    int w, h, ww, wh;
  } cases[] = {{640, 480, 555, 416}, {480, 640, 416, 555}, {400, 300, 400, 300}, {700, 400, 700, 400}};
  for (const Case& c : cases) {
    const auto px = RandomBytes(static_cast<size_t>((c.w * 3 + 3) / 4 * 4) * c.h, 1);
    FdGreyImage work;
    ASSERT_EQ(FdMakeWorkImage(Bgr(px, c.w, c.h, false), o, work), kFdOk);
    EXPECT_EQ(work.width, c.ww) << c.w << "x" << c.h;
    EXPECT_EQ(work.height, c.wh) << c.w << "x" << c.h;
  }
}

TEST(FaceFindWorkImage, StorageOrderAndGreyPixelsDoNotChangeThePicture) {
  const int w = 300, h = 200;
  // Made from an empty vector just to learn the stride; its pixels are not read.
  const FdImageInfo top0 = Bgr({}, w, h, false);
  const auto top = RandomBytes(static_cast<size_t>(top0.stride) * h, 2);
  std::vector<uint8_t> bottom(top.size());
  for (int y = 0; y < h; ++y)
    std::copy_n(top.begin() + y * top0.stride, top0.stride, bottom.begin() + (h - 1 - y) * top0.stride);
  FdDetectOption o = Defaults();  // 320 x 240: reduced
  // Both 300 and 200 exceed these sizes, so the two storage orders are compared through the
  // reduction and not merely through a copy.
  o.word[1] = 200, o.word[2] = 100;
  FdGreyImage a, b;
  ASSERT_EQ(FdMakeWorkImage(Bgr(top, w, h, false), o, a), kFdOk);
  ASSERT_EQ(FdMakeWorkImage(Bgr(bottom, w, h, true), o, b), kFdOk);
  EXPECT_EQ(a.width, 200);
  EXPECT_EQ(a.data, b.data);
  // Grey pixels are copied as they are.
  const auto grey = RandomBytes(64 * 48, 3);
  FdGreyImage g;
  // 64 x 48 is below the default work size, so no reduction blurs the byte-for-byte comparison.
  ASSERT_EQ(FdMakeWorkImage(GreyInfo(grey, 64, 48), Defaults(), g), kFdOk);
  EXPECT_EQ(g.data, grey);
  // Colour to grey by the integer weights: white stays 255, a pure red is 76.
  std::vector<uint8_t> red(24 * 20 * 3 + 4 * 20, 0);
  // The record is made before the pixels are painted; that works because it holds a pointer and
  // the vector is not resized afterwards.
  FdImageInfo ri = Bgr(red, 24, 20, false);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x) red[y * ri.stride + x * 3 + 2] = 255;
  ASSERT_EQ(FdMakeWorkImage(ri, Defaults(), g), kFdOk);
  // The weight 4899 is out of 16384 and 8192 rounds to nearest: 1257437 >> 14 is 76.
  EXPECT_EQ(g.data[0], (4899 * 255 + 8192) >> 14);
}

TEST(FaceFindWorkImage, ReductionKeepsFlatPicturesFlat) {
  FdGreyImage in(97, 61), out;
  std::fill(in.data.begin(), in.data.end(), 200);
  ASSERT_EQ(FdResampleLevel(in, out, 40, 25), kFdOk);
  // One grey level of slack, because the fixed-point weights are rounded down and need not add up
  // to exactly one.
  for (uint8_t v : out.data) EXPECT_NEAR(v, 200, 1);
  // One output side larger than the input is enough for a refusal, even though the other shrinks.
  EXPECT_EQ(FdResampleLevel(in, out, 98, 10), kFdInconsistent);
}

// Three steps halve the size, so one step divides by about 1.26. Level 9 is 40 x 30 and level 10
// about 31 x 23; a further one would be under 20 pixels high, which leaves eleven.
TEST(FaceFindPyramid, ChainOf320By240HasElevenLevels) {
  EXPECT_EQ(FdCountLevels(320, 240, kFdStepThird, 20), 11);
  // A work image already under the minimum still counts as one level.
  EXPECT_EQ(FdCountLevels(19, 30, kFdStepThird, 20), 1);
  FdGreyImage work(320, 240);
  std::fill(work.data.begin(), work.data.end(), 9);
  std::vector<FdGreyImage> levels;
  ASSERT_EQ(FdBuildPyramid(std::move(work), kFdStepThird, 20, levels), kFdOk);
  ASSERT_EQ(levels.size(), 11u);
  const int sizes[][2] = {{320, 240}, {254, 190}, {201, 150}, {160, 120}, {127, 95}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(levels[i].width, sizes[i][0]) << i;
    EXPECT_EQ(levels[i].height, sizes[i][1]) << i;
  }
  EXPECT_EQ(levels[6].width, 80);  // the next exact halving
}

TEST(FaceFindLevelMaps, PatternBitsEdgesAndIntegrals) {
  FdGreyImage flat(30, 24);
  std::fill(flat.data.begin(), flat.data.end(), 50);
  FdLevelMaps m;
  FdBuildLevelMaps(flat, m);
  // Equal neighbours set no bit; a neighbour must be brighter than the centre.
  for (uint8_t c : m.pattern1) EXPECT_EQ(c, 0);
  EXPECT_EQ(m.edge.back(), 0);
  EXPECT_EQ(m.grey.back(), 50 * 30 * 24);
  // One more than the width, for the leading zero column of the integrals.
  EXPECT_EQ(m.pitch, 31);
  // One bright pixel: each neighbour sees it in the bit of its direction.
  FdGreyImage dot = flat;
  dot.Row(10)[10] = 200;
  // The same maps object is filled again, so leftovers from the flat picture would show up below.
  FdBuildLevelMaps(dot, m);
  // A code is stored at its centre minus the radius: centre (11, 10) is at row 9, column 10 in
  // pattern1, and centre (12, 10) at row 8, column 10 in pattern2. The bits checked fit a
  // clockwise ring that starts with bit 0 at the top left.
  const int p = m.pitch;
  EXPECT_EQ(m.pattern1[9 * p + 9], 0);            // centre (10, 10): nothing brighter
  EXPECT_EQ(m.pattern1[9 * p + 10], 1 << 7);      // centre (11, 10): bright on its left
  EXPECT_EQ(m.pattern1[8 * p + 9], 1 << 5);       // centre (10, 9): bright below
  EXPECT_EQ(m.pattern1[10 * p + 10], 1 << 0);     // centre (11, 11): bright top-left
  EXPECT_EQ(m.pattern2[8 * p + 10], 1 << 7);      // radius 2, centre (12, 10)
  // Gradient (150 across) marks the four direct neighbours as edges, not the dot.
  EXPECT_EQ(m.edge.back(), 4);
  EXPECT_EQ(m.grey.back(), 50 * 30 * 24 + 150);
}

namespace {

// The area reduction written the plain way, one source column's contribution at a time.
FdGreyImage PlainResample(const FdGreyImage& in, int outW, int outH) {
  const int inW = in.width, inH = in.height;
  // Positions and weights have 12 fraction bits: a is the source width of one output column, c the
  // share of a source pixel in an output pixel. From 97 x 61 to 40 x 25, c is 692, about 0.169.
  // The order of the divisions in c depends on the product's size and affects rounding, so it must
  // match the tested code.
  const int64_t a = int64_t{inW} * 4096 / outW, whole = int64_t{outW} * 4096 * outH;
  const int64_t c = whole < (int64_t{1} << 31) ? whole / inW / inH : outH * (int64_t{outW} * 4096 / inW) / inH;
  // The first vector holds the current source row summed per output column, the second what
  // earlier rows gave to the unfinished output row.
  std::vector<int64_t> acc(outW, 0), carry(outW, 0);
  auto add = [&](const uint8_t* row, int i, int64_t column, int64_t weight) {
    if (column >= 0 && column < inW) acc[i] += row[column] * weight;
  };
  FdGreyImage out(outW, outH);
  const int64_t v = int64_t{inH} * 4096 / outH;
  int64_t end = v;
  for (int y = 0, written = 0; y < inH && written < outH; ++y) {
    const uint8_t* row = in.Row(y);
    for (int i = 0; i < outW; ++i) {
      // An output column covers s to e and is split into a left fraction, whole columns and a
      // right fraction. From 97 to 40, column 1 runs from 9932 to 19864: 2356 parts of source
      // column 2, all of column 3 and 3480 parts of column 4.
      const int64_t s = i * a, e = (i + 1) * a, k = (s + 4095) / 4096;
      if (k * 4096 - s > 0) add(row, i, k - 1, c * (k * 4096 - s) >> 12);
      for (int64_t col = k; col < e / 4096; ++col) add(row, i, col, c);
      if (e % 4096 > 4) add(row, i, e / 4096, c * (e % 4096) >> 12);
    }
    // How far this source row reaches past the end of the output row; negative means the output
    // row needs more.
    const int64_t g = int64_t{y} * 4096 + 4096 - end;
    if (y == inH - 1 || g >= 0) {
      for (int x = 0; x < outW; ++x) {
        // A source row across the border is split. From 61 to 25 rows the first border is at 9994,
        // so row 2 gives 1802 parts to output row 0 and carries 2294 into the next.
        const int64_t sum = g > 3 ? (((acc[x] * (4096 - g)) >> 12) + carry[x]) : acc[x] + carry[x];
        out.Row(written)[x] = static_cast<uint8_t>(std::min<int64_t>(255, sum >> 12));
        // Must follow the sum, which still needs the old carry, and precede the clearing of the
        // accumulator.
        carry[x] = g > 3 ? (acc[x] * g) >> 12 : 0;
        acc[x] = 0;
      }
      ++written, end += v;
    } else {
      for (int x = 0; x < outW; ++x) carry[x] += acc[x], acc[x] = 0;
    }
  }
  return out;
}

}  // namespace

TEST(FaceFindWorkImage, ReductionAndGreyMatchThePlainArithmetic) {
  struct Case {
    int inW, inH, outW, outH;
  } cases[] = {{20, 20, 20, 20},  {21, 23, 20, 20}, {64, 48, 32, 24},   {101, 77, 80, 61},
               {331, 29, 45, 21}, {23, 500, 22, 65}, {97, 61, 40, 25}, {4001, 21, 555, 20}};
  for (const Case& c : cases) {
    FdGreyImage in(c.inW, c.inH), out;
    in.data = RandomBytes(in.data.size(), static_cast<unsigned>(c.inW));
    ASSERT_EQ(FdResampleLevel(in, out, c.outW, c.outH), kFdOk);
    EXPECT_EQ(out.data, PlainResample(in, c.outW, c.outH).data) << c.inW << " x " << c.inH << " to " << c.outW;
  }
  // Colour rows of three and four bytes, odd widths included, by the Q14 weights.
  for (int bytes : {3, 4})
    for (int w : {20, 21, 37, 64, 101}) {
      const auto px = RandomBytes(static_cast<size_t>(w) * bytes, static_cast<unsigned>(w + bytes));
      FdImageInfo info{};
      info.pixels = px.data();
      info.width = static_cast<uint16_t>(w), info.height = 20;
      info.stride = w * bytes;
      info.bytesPerPixel = static_cast<uint8_t>(bytes), info.redOffset = 2, info.greenOffset = 1, info.blueOffset = 0;
      std::vector<uint8_t> grey(w);
      // The buffer holds a single row although the record says 20, so row 0 is the one row that
      // may be fetched.
      FdImageRows(info).Fetch(0, grey.data());
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = px.data() + x * bytes;
        ASSERT_EQ(grey[x], (4899 * p[2] + 9617 * p[1] + 1868 * p[0] + 8192) >> 14)
            << bytes << " bytes, width " << w << ", x " << x;
      }
    }
}
