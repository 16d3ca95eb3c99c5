// Every fast kernel against its reference, on random pictures in every colour-space pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "TestImages.h"
#include "phototune/image/ConvertKernels.h"
#include "phototune/image/LutKernels.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"
#include "phototune/image/QORImagesRuntime8.h"
#include "phototune/image/ResizeKernels.h"
#include "phototune/image/RotateKernels.h"
#include "phototune/image/YccTables.h"

using namespace phototune::kernel;
using phototune::test::FillRandom;
using phototune::test::SameBytes;

namespace {
const QORImageBase::colorSpace_t kSpaces[] = {QORImageBase::sRGB, QORImageBase::AdobeRGB};

// Runs op(fast?, src, dst) both ways for each pair of spaces and compares the targets.
template <class S, class D, class Op>
void Compare(const char* name, int w, int h, Op op, int maxSample = -1) {
  for (auto ss : kSpaces)
    for (auto ts : kSpaces) {
      S src;
      FillRandom(src, w, h, w * 31 + h + ss * 3 + ts, maxSample);
      src.SetColorSpace(ss);
      D ref, fast;
      ref.SetColorSpace(ts);
      fast.SetColorSpace(ts);
      op(std::false_type{}, src, ref);
      op(std::true_type{}, src, fast);
      EXPECT_TRUE(SameBytes(ref, fast)) << name << " spaces " << ss << "->" << ts;
    }
}

#define CONVERT(SK, K) [](auto f, auto& s, auto& d) { Convert<decltype(f)::value, SK, K>(s, d); }
#define RESIZE_NN(SK, K, W, H) [=](auto f, auto& s, auto& d) { ResizeNN<decltype(f)::value, SK, K>(s, d, W, H); }
#define RESIZE_AVE(SK, K, W, H) [=](auto f, auto& s, auto& d) { ResizeAve<decltype(f)::value, SK, K>(s, d, W, H); }
}  // namespace

TEST(KernelEquality, Conversions) {
  [[maybe_unused]] constexpr auto U8 = SrcKind::U8;
  [[maybe_unused]] constexpr auto C16 = SrcKind::U16Round;
  Compare<QORImagesRAW8_0, QORImagesRAW8_8>("RAW->RAW8_8", 37, 9, CONVERT(U8, 256));
  Compare<QORImagesDIB8_0, QORImagesRAW8_0>("DIB->RAW", 37, 9, CONVERT(U8, 1));
  Compare<QORImagesBGRA8_0, QORImageEXSRGB48>("BGRA->EXS", 37, 9, CONVERT(U8, 64));
  Compare<QORImageXRGB8_0, QORImageRAW8_8>("XRGB->RAW8_8", 37, 9, CONVERT(U8, 256));
  Compare<QORImageBGR8_0, QORImageRAW8_8>("BGR->RAW8_8", 37, 9, CONVERT(U8, 256));
  Compare<QORImagesRAW8_8, QORImagesRAW8_0>("RAW8_8->RAW", 37, 9, CONVERT(C16, 1));
  Compare<QORImagesRAW8_8, QORImagesRGBA8_0>("RAW8_8->RGBA", 37, 9, CONVERT(C16, 1));
  Compare<QORImagesRAW8_8, QORImagesDIB8_0>("RAW8_8->DIB", 37, 9, CONVERT(C16, 1));
  Compare<QORImageaRAW8_8, QORImageEXSRGB48>("aRAW8_8->EXS", 37, 9, CONVERT(C16, 64));
  Compare<QORImageaRAW8_8, QORImagesRAW8_8>("aRAW8_8->RAW8_8", 37, 9, CONVERT(C16, 256));
  Compare<QORImagesRAW8_0, QORImageY8>("RAW->Y8", 37, 9, [](auto f, auto& s, auto& d) {
    ToGrey<decltype(f)::value>(s, d);
  });
  Compare<QORImagesRGBA8_0, QORImageYCC24>("RGBA->YCC", 37, 9, [](auto f, auto& s, auto& d) {
    ToYcc<decltype(f)::value>(s, d);
  });
  Compare<QORImageaRAW8_8, QORImageYCC24>("aRAW8_8->YCC", 37, 9, [](auto f, auto& s, auto& d) {
    ToYcc<decltype(f)::value>(s, d);
  });
}

TEST(KernelEquality, Resizes) {
  [[maybe_unused]] constexpr auto U8 = SrcKind::U8;
  [[maybe_unused]] constexpr auto T16 = SrcKind::U16Trunc;
  // Plain ints rather than a structured binding: the lambdas below capture them.
  for (const auto& size : {std::pair{23, 17}, std::pair{7, 40}, std::pair{60, 3}}) {
    const int w = size.first, h = size.second;
    Compare<QORImagesRAW8_0, QORImagesRAW8_0>("NN RAW", 41, 29, RESIZE_NN(U8, 1, w, h));
    Compare<QORImagesBGRA8_0, QORImagesBGRA8_0>("NN BGRA", 41, 29, RESIZE_NN(U8, 1, w, h));
    Compare<QORImagesDIB8_0, QORImagesRAW8_8>("NN DIB->16", 41, 29, RESIZE_NN(U8, 256, w, h));
    Compare<QORImagesRAW8_8, QORImagesRAW8_0>("NN 16->RAW", 41, 29, RESIZE_NN(T16, 1, w, h));
    Compare<QORImagesRAW8_8, QORImagesRAW8_8>("NN 16->16", 41, 29, RESIZE_NN(T16, 256, w, h));
  }
  // Halving a width exactly moves whole pixels: odd and one-pixel targets, one row, and
  // 16-bit samples above 255.0 that the plain path caps.
  for (const auto& size : {std::pair{46, 9}, std::pair{70, 1}, std::pair{2, 5}, std::pair{4, 2}, std::pair{9, 1}}) {
    const int ws = size.first, hs = size.second, w = ws / 2, h = std::max(hs / 2, 1);
    Compare<QORImagesRAW8_0, QORImagesRAW8_0>("NN half RAW", ws, hs, RESIZE_NN(U8, 1, w, h));
    Compare<QORImagesRAW8_8, QORImagesRAW8_8>("NN half 16->16", ws, hs, RESIZE_NN(T16, 256, w, h));
    Compare<QORImageaRAW8_8, QORImagesRAW8_8>("NN half a16->16", ws, hs,
                                              RESIZE_NN(SrcKind::U16Round, 256, w, h));
    Compare<QORImagesRAW8_0, QORImagesBGRA8_0>("NN half RAW->BGRA", ws, hs, RESIZE_NN(U8, 1, w, h));
  }
  for (const auto& size : {std::pair{20, 14}, std::pair{13, 9}, std::pair{41, 1}, std::pair{4, 29}}) {
    const int w = size.first, h = size.second;
    Compare<QORImagesRAW8_0, QORImagesRAW8_0>("Ave RAW", 41, 29, RESIZE_AVE(U8, 1, w, h));
    Compare<QORImagesRGBA8_0, QORImagesRAW8_8>("Ave RGBA->16", 41, 29, RESIZE_AVE(U8, 256, w, h));
    Compare<QORImagesRAW8_8, QORImagesRAW8_8>("Ave 16->16", 41, 29, RESIZE_AVE(T16, 256, w, h));
    Compare<QORImageaRAW8_8, QORImagesRAW8_0>("Ave 16->RAW", 41, 29, RESIZE_AVE(T16, 1, w, h));
  }
}

TEST(KernelEquality, HalvingEightBitRowsInBlocks) {
  [[maybe_unused]] constexpr auto U8 = SrcKind::U8;
  // 8-bit halving moves blocks of eight target pixels: targets that end on a block, one past
  // it, one short of it, below one block, and one-row pictures.
  for (const auto& size : {std::pair{32, 3}, std::pair{34, 2}, std::pair{30, 1}, std::pair{14, 5},
                           std::pair{162, 1}, std::pair{50, 7}}) {
    const int ws = size.first, hs = size.second, w = ws / 2, h = std::max(hs / 2, 1);
    Compare<QORImagesRAW8_0, QORImagesRAW8_0>("NN half RAW", ws, hs, RESIZE_NN(U8, 1, w, h));
    Compare<QORImagesDIB8_0, QORImagesDIB8_0>("NN half DIB", ws, hs, RESIZE_NN(U8, 1, w, h));
  }
}

template <class I>
void CompareRotations() {
  for (double angle : {90.0, -90.0, 180.0, 33.0, 135.0, -45.0, -160.0, 90.002}) {
    I src, ref, fast;
    // Through int: a negative double has no unsigned value, a negative int wraps.
    FillRandom(src, 70, 45, static_cast<unsigned>(static_cast<int>(angle * 10 + 1000)));
    const double a = ReduceAngle(angle);
    RotateRef(src, ref, TurnFor(a), a);
    RotateFast(src, fast, TurnFor(a), a);
    EXPECT_TRUE(SameBytes(ref, fast)) << angle;
  }
  // The half turn's groups of pixels: odd widths, rows shorter than a group, one row.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{5, 2}, std::pair{6, 1}, std::pair{11, 3}, std::pair{37, 1}}) {
    I src, ref, fast;
    FillRandom(src, w, h, static_cast<unsigned>(w * 17 + h));
    RotateRef(src, ref, Turn::Half, 180.0);
    RotateFast(src, fast, Turn::Half, 180.0);
    EXPECT_TRUE(SameBytes(ref, fast)) << w << "x" << h;
  }
}

TEST(KernelEquality, Rotations) {
  CompareRotations<QORImagesRAW8_0>();
  CompareRotations<QORImagesDIB8_0>();
  CompareRotations<QORImagesBGRA8_0>();
  CompareRotations<QORImagesRAW8_8>();
}

template <class L>
void CompareLut(L& lut, int maxSample) {
  // A table of random nodes, so that every interpolation weight shows.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> d(L::kMinSample, L::kMaxSample);
  for (int i = 0; i < L::kNodeSamples; i += 3) lut.SetGridDataRaw(i, d(rng), d(rng), d(rng));
  QORImagesRAW8_8 src, ref, fast;
  FillRandom(src, 64, 48, 3, maxSample);
  // Every sample of the last cells and the nodes appear too.
  for (int x = 0; x < 64; ++x) src.SetPixelRaw(x, 0, maxSample - x, 61440 + x * 60, 4096 * (x % 16));
  ref.Create(64, 48);
  fast.Create(64, 48);
  ApplyLutRef(src, ref, lut, nullptr);
  ApplyLutFast(src, fast, lut, nullptr);
  EXPECT_TRUE(SameBytes(ref, fast));
  const int rect[4] = {3, 5, 40, 20};
  QORImagesRAW8_8 r2, f2;
  r2.Create(37, 15);
  f2.Create(37, 15);
  ApplyLutRef(src, r2, lut, rect);
  ApplyLutFast(src, f2, lut, rect);
  EXPECT_TRUE(SameBytes(r2, f2));
  // Odd widths, one row, one column.
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {7, 1}, {1, 9}, {33, 17}};
  for (const auto& size : sizes) {
    QORImagesRAW8_8 in, a, b;
    FillRandom(in, size.w, size.h, static_cast<unsigned>(size.w * 13 + size.h), maxSample);
    a.Create(size.w, size.h);
    b.Create(size.w, size.h);
    ApplyLutRef(in, a, lut, nullptr);
    ApplyLutFast(in, b, lut, nullptr);
    EXPECT_TRUE(SameBytes(a, b)) << size.w << "x" << size.h;
  }
  // The computed cell and fraction of every entry are the index tables' own.
  int wrong = 0;
  for (int e = 0; e < L::kEntries; ++e) {
    int num = 0, gap = 0;
    CellOf<L>(e, num, gap);
    wrong += num != lut.GetGridNumPtr()[e] || gap != lut.GetGridGapPtr()[e];
  }
  EXPECT_EQ(wrong, 0);
}

TEST(KernelEquality, LookupTables) {
  QOR3DRGB rgb;
  CompareLut(static_cast<QOR3DRGBBase&>(rgb), 65535);
  QOR3DexsRGB exs;
  CompareLut(static_cast<QOR3DexsRGBBase&>(exs), 65535);
}

namespace {
// Both versions into caller buffers that hold random bytes, so that fourth bytes and row
// padding must come through untouched; every width up to 40 shows every row tail.
template <class S, class D, class Op>
void CompareIntoCallerBuffers(const char* name, Op op) {
  for (int w = 1; w <= 40; ++w) {
    S src;
    FillRandom(src, w, 3, 1000 + w);
    int stride = 0;
    unsigned size = 0;
    D().calcMemorySize(w, 3, size, stride);
    stride += 8;  // a wider row than the image needs
    const size_t bytes = static_cast<size_t>(stride) * 3;
    std::vector<uint8_t> refBytes(bytes), fastBytes(bytes);
    std::mt19937 rng(w);
    for (auto& b : refBytes) b = static_cast<uint8_t>(rng());
    fastBytes = refBytes;
    D ref, fast;
    ref.SetBufferWithoutCopy(reinterpret_cast<typename D::Sample*>(refBytes.data()), w, 3, stride);
    fast.SetBufferWithoutCopy(reinterpret_cast<typename D::Sample*>(fastBytes.data()), w, 3, stride);
    src.SetColorSpace(QORImageBase::sRGB);
    if constexpr (!std::is_same_v<D, QORImageY8>) {
      ref.SetColorSpace(QORImageBase::sRGB);
      fast.SetColorSpace(QORImageBase::sRGB);
    }
    op(std::false_type{}, src, ref);
    op(std::true_type{}, src, fast);
    EXPECT_EQ(refBytes, fastBytes) << name << " width " << w;
  }
}
}  // namespace

TEST(KernelEquality, RowKernelsEveryWidth) {
  [[maybe_unused]] constexpr auto U8 = SrcKind::U8;
  [[maybe_unused]] constexpr auto C16 = SrcKind::U16Round;
  [[maybe_unused]] constexpr auto T16 = SrcKind::U16Trunc;
  CompareIntoCallerBuffers<QORImagesRAW8_0, QORImagesDIB8_0>("RAW->DIB", CONVERT(U8, 1));
  CompareIntoCallerBuffers<QORImagesRAW8_0, QORImagesBGRA8_0>("RAW->BGRA", CONVERT(U8, 1));
  CompareIntoCallerBuffers<QORImageXRGB8_0, QORImageBGR8_0>("XRGB->BGR", CONVERT(U8, 1));
  CompareIntoCallerBuffers<QORImagesRGBA8_0, QORImagesRAW8_0>("RGBA->RAW", CONVERT(U8, 1));
  CompareIntoCallerBuffers<QORImageDIB8_0, QORImageRAW8_8>("DIB->RAW8_8", CONVERT(U8, 256));
  CompareIntoCallerBuffers<QORImageXRGB8_0, QORImageRAW8_8>("XRGB->RAW8_8", CONVERT(U8, 256));
  CompareIntoCallerBuffers<QORImagesBGRA8_0, QORImageEXSRGB48>("BGRA->EXS", CONVERT(U8, 64));
  CompareIntoCallerBuffers<QORImageRAW8_8, QORImageBGRA8_0>("RAW8_8->BGRA", CONVERT(C16, 1));
  CompareIntoCallerBuffers<QORImageRAW8_8, QORImageXRGB8_0>("RAW8_8->XRGB", CONVERT(C16, 1));
  CompareIntoCallerBuffers<QORImageRAW8_8, QORImageDIB8_0>("RAW8_8->DIB", CONVERT(C16, 1));
  CompareIntoCallerBuffers<QORImageRAW8_8, QORImageRAW8_0>("RAW8_8->RAW", CONVERT(C16, 1));
  CompareIntoCallerBuffers<QORImageRAW8_8, QORImageRAW8_0>("RAW8_8->RAW cut", CONVERT(T16, 1));
  const auto grey = [](auto f, auto& s, auto& d) { ToGrey<decltype(f)::value>(s, d); };
  CompareIntoCallerBuffers<QORImagesRAW8_0, QORImageY8>("RAW->Y8", grey);
  CompareIntoCallerBuffers<QORImagesBGRA8_0, QORImageY8>("BGRA->Y8", grey);
  CompareIntoCallerBuffers<QORImagesDIB8_0, QORImageY8>("DIB->Y8", grey);
}

// The grey row kernel multiplies instead of looking up, which holds while the tables are linear.
TEST(KernelEquality, GreyTablesAreLinear) {
  for (int v = 0; v < 256; ++v) {
    ASSERT_EQ(g_TrY_R[v], v * g_TrY_R[1]);
    ASSERT_EQ(g_TrY_G[v], v * g_TrY_G[1]);
    ASSERT_EQ(g_TrY_B[v], v * g_TrY_B[1]);
  }
}

#if PHOTOTUNE_SIMD_X86
// Big pictures reorder past the cache after an aligned head; the unit pictures are too small
// to take that path through the conversions, so it is driven here at every alignment.
TEST(KernelEquality, StreamedReorderAtEveryAlignment) {
  if (!phototune::simd::HasSsse3()) GTEST_SKIP();
  std::mt19937 rng(9);
  for (int w = 1; w <= 40; ++w)
    for (int offset = 0; offset < 16; ++offset) {
      std::vector<uint8_t> src(3 * w), out(3 * w + 32, 7), want;
      for (auto& b : src) b = static_cast<uint8_t>(rng());
      want = out;
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) want[offset + 3 * x + c] = src[3 * x + 2 - c];
      alignas(16) static uint8_t aligned[3 * 40 + 48];
      std::copy(out.begin(), out.end(), aligned);
      const int done = phototune::simd::Reorder3Row<0, 1, 2, 2, 1, 0>(src.data(), aligned + offset, w, true);
      for (int x = done; x < w; ++x)
        for (int c = 0; c < 3; ++c) aligned[offset + 3 * x + c] = src[3 * x + 2 - c];
      EXPECT_TRUE(std::equal(want.begin(), want.end(), aligned)) << w << " at " << offset;
    }
}
#endif
