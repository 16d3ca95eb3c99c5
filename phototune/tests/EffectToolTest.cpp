#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "phototune/effects/EffectTool.h"
#include "TestImages.h"

using phototune::test::CodeOf;
using phototune::test::FillRandom;

namespace {

using Image = QORImageRAW8_8;

// A picture of one row (h = 1) or of rows of these samples, the same in all three channels.
Image Rows(int w, int h, const std::vector<int>& v) {
  Image img(QORImageBase::sRGB);
  img.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) img.RowPtr(y)[x * 3 + c] = static_cast<uint16_t>(v[(y * w + x) % v.size()]);
  return img;
}

std::vector<int> Row0(Image& img) {
  std::vector<int> out;
  for (int x = 0; x < img.GetWidth(); ++x) out.push_back(img.RowPtr(0)[x * 3]);
  return out;
}

QORImageY8 Mask(int w, int h, const std::vector<uint8_t>& v) {
  QORImageY8 m;
  m.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.RowPtr(y)[x] = v[(y * w + x) % v.size()];
  return m;
}

}  // namespace

TEST(EffectTool, WorkedRows) {
  QOREffectTool tool;
  struct Row { const char* what; std::vector<int> in; int w; std::vector<int> out; };
  const Row rows[] = {
      // each product truncated before it is added
      {"reduce 4 to 2", {1, 1, 1, 1}, 2, {0, 0}},
      {"reduce 3 to 2", {1000, 2000, 3000}, 2, {1332, 2666}},
      // extrapolated, then clamped
      {"enlarge 2 to 4", {0, 65280}, 4, {0, 0, 32640, 65280}},
      {"same size", {7, 8, 9}, 3, {7, 8, 9}},
  };
  for (const Row& r : rows) {
    Image img = Rows(static_cast<int>(r.in.size()), 1, r.in);
    tool.Resize(img, r.w, 1);
    EXPECT_EQ(Row0(img), r.out) << r.what;
  }
  QORImageY8 m = Mask(4, 1, {1});
  tool.ResizeMask(m, 2, 1);
  EXPECT_EQ(m.RowPtr(0)[0], 1);  // masks add exactly and round
  EXPECT_EQ(m.RowPtr(0)[1], 1);

  Image twice = Rows(2, 1, {5, 2});
  tool.Enlarge2x(twice);
  EXPECT_EQ(Row0(twice), (std::vector<int>{5, 3, 2, 2}));
  EXPECT_EQ(twice.GetHeight(), 2);

  // Reducing with a mask: the object sample takes its background neighbour's value.
  Image masked = Rows(4, 1, {100, 200, 300, 400});
  QORImageY8 object = Mask(4, 1, {0, 1, 0, 0});
  tool.MaskedResize(masked, 2, 1, object);
  EXPECT_EQ(Row0(masked), (std::vector<int>{100, 350}));
}

// Reductions and the bilinear resample are left out: they truncate weighted sums, so a
// constant may lose a unit.
TEST(EffectTool, ConstantPicturesStayConstant) {
  QOREffectTool tool;
  QORImageY8 half = Mask(2, 1, {1, 0});
  const std::vector<std::pair<const char*, std::function<void(Image&)>>> ops = {
      {"Blur5", [&](Image& i) { tool.Blur5(i); }},
      {"Blur3", [&](Image& i) { tool.Blur3(i); }},
      {"MaskedBlur", [&](Image& i) { tool.MaskedBlur(i, half); }},
      {"Resize up", [&](Image& i) { tool.Resize(i, 31, 17); }},
      {"MaskedResize up", [&](Image& i) { tool.MaskedResize(i, 27, 14, half); }},
      {"MaskedResizeNearest", [&](Image& i) { tool.MaskedResizeNearest(i, 20, 9, half); }},
      {"Enlarge2x", [&](Image& i) { tool.Enlarge2x(i); }},
      {"Pyramid at full size", [&](Image& i) { tool.MaskedBlurAtSize(i, i.GetWidth(), i.GetHeight(), half); }},
  };
  for (const auto& [name, op] : ops)
    for (auto [w, h] : {std::pair{1, 1}, std::pair{13, 11}}) {
      Image img = Rows(w, h, {40000});
      op(img);
      for (int y = 0; y < img.GetHeight(); ++y)
        for (int i = 0; i < img.GetWidth() * 3; ++i) ASSERT_EQ(img.RowPtr(y)[i], 40000) << name << " " << w;
    }
}

TEST(EffectTool, MaskedBlurKeepsObjectColourOutOfTheBackground) {
  QOREffectTool tool;
  // Object (mask 1) white on the left three columns, background black on the right three.
  Image img = Rows(6, 1, {65280, 65280, 65280, 0, 0, 0});
  QORImageY8 mask = Mask(6, 1, {1, 1, 1, 0, 0, 0});
  Image plain = img;
  tool.MaskedBlur(img, mask);
  EXPECT_EQ(img.RowPtr(0)[3 * 3], 0);       // the background pixel beside the object
  EXPECT_EQ(img.RowPtr(0)[2 * 3], 48960);   // the object's edge still blurs into black
  tool.Blur3(plain);
  EXPECT_EQ(plain.RowPtr(0)[3 * 3], 16320);

  // The pyramid at the picture's own size is one masked blur.
  Image random, a, b;
  phototune::test::FillRandom(random, 9, 8, 5, 65280);
  QORImageY8 m = Mask(3, 3, {1, 0, 0, 1, 1, 0, 0});
  a = random;
  tool.MaskedBlurPyramid(random, b, 9, 8, m);
  tool.MaskedBlur(a, m);
  EXPECT_TRUE(phototune::test::SameBytes(a, b));
}

TEST(EffectTool, SizeChecks) {
  QOREffectTool tool;
  Image img = Rows(8, 6, {1}), out;
  QORImageY8 mask = Mask(1, 1, {0});
  EXPECT_EQ(CodeOf([&] { tool.ResizeBilinearTo(img, out, 0, 3); }), 16);
  // Halving samples every second source pixel exactly.
  Image ramp = Rows(8, 2, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400, 1500});
  tool.ResizeBilinearTo(ramp, out, 4, 1);
  EXPECT_EQ(Row0(out), (std::vector<int>{0, 200, 400, 600}));
  EXPECT_EQ(CodeOf([&] { tool.MaskedBlurPyramid(img, out, 9, 6, mask); }), 16);
  EXPECT_EQ(CodeOf([&] { tool.MaskedBlurPyramid(img, out, 4, 0, mask); }), 16);
  EXPECT_EQ(CodeOf([&] { tool.MaskedBlurPyramid(img, out, 4, 3, mask); }), 0);
  QORDoubleArray doubles;
  doubles.Allocate(5);
  EXPECT_EQ(doubles.capacity, 5);
}

// The plain passes of a sixteen-bit picture go row by row; a mask with no object sends the
// same resize through the line passes of the masked one, and the (1 2 1) / 4 blur and the
// doubling are written out here sample by sample: all must give the same samples, on every
// row and column, edges and odd sizes included.
TEST(EffectTool, RowPassesGiveTheSamplesOfTheLinePasses) {
  QOREffectTool tool;
  for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{37, 23}, std::pair{64, 9}}) {
    Image in(QORImageBase::sRGB);
    FillRandom(in, w, h, static_cast<unsigned>(w * 31 + h));
    QORImageY8 none = Mask(w, h, {0});
    for (auto [tw, th] : {std::pair{w * 2 + 3, h + 7}, std::pair{w / 3 + 1, h / 2 + 1}, std::pair{w + 5, h / 2 + 1}}) {
      Image plain, lined;
      tool.ResizeTo(in, plain, tw, th);
      tool.MaskedResizeTo(in, lined, tw, th, none);
      for (int y = 0; y < th; ++y)
        ASSERT_TRUE(std::equal(plain.RowPtr(y), plain.RowPtr(y) + tw * 3, lined.RowPtr(y)))
            << w << "x" << h << " to " << tw << "x" << th << ", row " << y;
    }
    const auto at = [](Image& img, int x, int y, int c) {
      return static_cast<int>(img.RowPtr(std::clamp(y, 0, img.GetHeight() - 1))[std::clamp(x, 0, img.GetWidth() - 1) * 3 + c]);
    };
    Image down(QORImageBase::sRGB), blurred;
    down.Create(w, h);
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < w * 3; ++i)
        down.RowPtr(y)[i] = static_cast<uint16_t>(
            std::min((at(in, i / 3, y - 1, i % 3) + 2 * at(in, i / 3, y, i % 3) + at(in, i / 3, y + 1, i % 3)) / 4, 65280));
    tool.Blur3To(in, blurred);
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < w * 3; ++i) {
        const int x = i / 3, c = i % 3;
        const int want = std::min((at(down, x - 1, y, c) + 2 * at(down, x, y, c) + at(down, x + 1, y, c)) / 4, 65280);
        ASSERT_EQ(blurred.RowPtr(y)[i], want) << "Blur3 " << w << "x" << h << " at " << x << "," << y;
      }
    Image twice;
    tool.Enlarge2xTo(in, twice);
    const auto half = [](int a, int b) { return a + ((b - a) >> 1); };
    for (int y = 0; y < 2 * h; ++y)
      for (int x = 0; x < 2 * w; ++x)
        for (int c = 0; c < 3; ++c) {
          const auto across = [&](int row) {
            return x % 2 == 0 || x / 2 + 1 >= w ? at(in, x / 2, row, c) : half(at(in, x / 2, row, c), at(in, x / 2 + 1, row, c));
          };
          const int want = y % 2 == 0 || y / 2 + 1 >= h ? across(y / 2) : half(across(y / 2), across(y / 2 + 1));
          ASSERT_EQ(twice.RowPtr(y)[x * 3 + c], want) << "Enlarge2x " << w << "x" << h << " at " << x << "," << y;
        }
  }
}
