/*
 * Checks the sRGB and Adobe RGB conversion at three levels. The floating-point functions are held
 * to fixed colours, and Transfer's Ref to hand-checkable integers that show its rounding and
 * clamping. Ref then serves as the yardstick for FastTransfer, which has to give identical
 * integers over sweeps and seeded random colours. Last, the encoder is compared with its own
 * Reference around each threshold, where a search is most likely to be one off.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "phototune/image/ChannelTransfer.h"
#include "phototune/image/ColorTransform.h"
#include "phototune/image/FastColor.h"

using namespace phototune::kernel;

// Inputs and results are on a 0 to 255 scale but are not clamped: pure Adobe green gives an sRGB
// red of -169.27741, and pure Adobe red gives 295.28555. Clamping belongs to the integer transfer
// tested next.
TEST(ColorTransform, ReferenceColours) {
  struct Case { bool toAdobe; double in[3]; double out[3]; };
  const Case cases[] = {
      {true, {0, 0, 0}, {0, 0, 0}},
      {false, {0, 0, 0}, {0, 0, 0}},
      {true, {255, 255, 255}, {255, 254.98841, 255}},
      {false, {255, 255, 255}, {254.94394, 255.04483, 254.98879}},
      {true, {255, 0, 0}, {218.96307, 0, 0}},
      {true, {0, 255, 0}, {144.08004, 255, 59.83400}},
      {true, {0, 0, 255}, {0, 0, 250.20529}},
      {false, {255, 0, 0}, {295.28555, 1.31784, 0.32946}},
      {false, {0, 255, 0}, {-169.27741, 255, -58.41579}},
      {true, {128, 128, 128}, {127.02571, 127.01993, 127.04303}},
      {false, {128, 128, 128}, {128.96844, 129.02207, 128.99228}},
  };
  for (const Case& c : cases) {
    double o[3];
    if (c.toAdobe) TQsRGBToAdobeRGB(c.in[0], c.in[1], c.in[2], &o[0], &o[1], &o[2]);
    else TQAdobeRGBTosRGB(c.in[0], c.in[1], c.in[2], &o[0], &o[1], &o[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(o[i], c.out[i], 0.000005) << c.in[0] << " " << i;
  }
  // Near black the two curves differ most. sRGB is linear there, so 1 becomes 1 / 255 / 12.92 =
  // 0.000304 in linear light, which Adobe's power curve encodes as 6.42; the way back shrinks 1 to
  // 0.0167.
  double r, g, b;
  TQsRGBToAdobeRGB(1, 1, 1, &r, &g, &b);
  EXPECT_NEAR(r, 6.42, 0.01);
  TQAdobeRGBTosRGB(1, 1, 1, &r, &g, &b);
  EXPECT_NEAR(r, 0.0167, 0.0001);
}

TEST(ColorTransform, ChannelTransferRoundsAndClamps) {
  int o[3];
  Transfer<SrcKind::U8, 1>(0, 2).Ref(255, 0, 0, o[0], o[1], o[2]);
  EXPECT_EQ(o[0], 219);
  // The unclamped result is 295.29, 1.32, 0.33: red is cut to 255, the others round to 1 and 0.
  Transfer<SrcKind::U8, 1>(2, 0).Ref(255, 0, 0, o[0], o[1], o[2]);
  EXPECT_EQ((std::vector<int>{o[0], o[1], o[2]}), (std::vector<int>{255, 1, 0}));
  Transfer<SrcKind::U16Round, 256>(0, 2).Ref(65280, 65280, 65280, o[0], o[1], o[2]);
  EXPECT_EQ((std::vector<int>{o[0], o[1], o[2]}), (std::vector<int>{65280, 65277, 65280}));
  // White at scale 256: 254.94394 * 256 rounds to 65266, while green's 255.04483 exceeds white and
  // is clamped to 65280.
  Transfer<SrcKind::U16Round, 256>(2, 0).Ref(65280, 65280, 65280, o[0], o[1], o[2]);
  EXPECT_EQ((std::vector<int>{o[0], o[1], o[2]}), (std::vector<int>{65266, 65280, 65277}));
  // Building a transfer with an unknown space must not throw; the refusal comes only when a pixel
  // is converted.
  const Transfer<SrcKind::U8, 1> invalid(0, 100);
  EXPECT_THROW(invalid.Ref(1, 2, 3, o[0], o[1], o[2]), QORException);
  // Equal spaces: copies round, resizes truncate.
  Transfer<SrcKind::U16Round, 1>(0, 0).Ref(32767, 65535, 127, o[0], o[1], o[2]);
  // Rounding adds half a step: (32767 + 128) / 256 gives 128 and 127 gives 0; 65535 would reach
  // 256 and is held at 255.
  EXPECT_EQ((std::vector<int>{o[0], o[1], o[2]}), (std::vector<int>{128, 255, 0}));
  Transfer<SrcKind::U16Trunc, 1>(0, 0).Ref(32767, 65280, 255, o[0], o[1], o[2]);
  EXPECT_EQ((std::vector<int>{o[0], o[1], o[2]}), (std::vector<int>{127, 255, 0}));
  Transfer<SrcKind::U16Round, 64>(2, 2).Ref(65280, 130, 65535, o[0], o[1], o[2]);
  // Scale 64 divides by 4: 130 becomes 32.5 and rounds up to 33, and 65535 stops at 255 * 64 =
  // 16320.
  EXPECT_EQ((std::vector<int>{o[0], o[1], o[2]}), (std::vector<int>{16320, 33, 16320}));
}

// The table-driven transfer must give the reference's numbers on every input it meets.
template <SrcKind S, int K>
void ExpectFastEqualsRef(int source, int target, int maxSample, int samples) {
  const Transfer<S, K> ref(source, target);
  const FastTransfer<S, K> fast(source, target);
  std::mt19937 rng(source * 7 + target + K);
  std::uniform_int_distribution<int> d(0, maxSample);
  auto check = [&](int r, int g, int b) {
    int a[3], f[3];
    ref.Ref(r, g, b, a[0], a[1], a[2]);
    fast(r, g, b, f[0], f[1], f[2]);
    ASSERT_TRUE(a[0] == f[0] && a[1] == f[1] && a[2] == f[2])
        << r << "," << g << "," << b << " ref " << a[0] << "," << a[1] << "," << a[2] << " fast "
        << f[0] << "," << f[1] << "," << f[2];
  };
  for (int v = 0; v <= maxSample; v += (maxSample > 255 ? 1 : 1)) {
    check(v, v, v);
    check(v, 0, maxSample - v);
    check(v, 0, 0);
    check(0, v, 0);
    check(0, 0, v);
    // A failed ASSERT inside the lambda leaves only the lambda, so the loop has to stop itself or
    // it would report every later mismatch too.
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (int i = 0; i < samples; ++i) {
    check(d(rng), d(rng), d(rng));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ColorTransform, FastTransferEqualsReference) {
  ExpectFastEqualsRef<SrcKind::U8, 1>(0, 2, 255, 300000);
  ExpectFastEqualsRef<SrcKind::U8, 1>(2, 0, 255, 300000);
  ExpectFastEqualsRef<SrcKind::U8, 64>(0, 2, 255, 100000);
  ExpectFastEqualsRef<SrcKind::U8, 256>(2, 0, 255, 100000);
  ExpectFastEqualsRef<SrcKind::U16Round, 1>(0, 2, 65535, 100000);
  ExpectFastEqualsRef<SrcKind::U16Round, 256>(2, 0, 65535, 300000);
  ExpectFastEqualsRef<SrcKind::U16Round, 256>(0, 2, 65535, 300000);
  ExpectFastEqualsRef<SrcKind::U16Trunc, 64>(2, 0, 65535, 100000);
}

// Photo-like 16-bit colours: channels close together, where the matrix cancels most.
TEST(ColorTransform, FastTransferEqualsReferenceOnNearGreys) {
  const Transfer<SrcKind::U16Round, 256> ref(2, 0);
  const FastTransfer<SrcKind::U16Round, 256> fast(2, 0);
  std::mt19937 rng(9);
  // Offsets reach 1536 / 256 = 6 eight-bit steps either way from the shared base.
  std::uniform_int_distribution<int> base(0, 65535), off(-1536, 1536);
  auto clamp = [](int v) { return v < 0 ? 0 : (v > 65535 ? 65535 : v); };
  for (int i = 0; i < 300000; ++i) {
    const int c = base(rng), r = clamp(c + off(rng)), g = clamp(c + off(rng)), b = clamp(c + off(rng));
    int a[3], f[3];
    ref.Ref(r, g, b, a[0], a[1], a[2]);
    fast(r, g, b, f[0], f[1], f[2]);
    ASSERT_TRUE(a[0] == f[0] && a[1] == f[1] && a[2] == f[2]) << r << "," << g << "," << b;
  }
}

// The encoder's search must land on the reference's sample on both sides of every
// threshold and between each pair, for both curves and every target scale.
TEST(ColorTransform, EncoderEqualsReferenceAtEveryThreshold) {
  using phototune::color::FastEncoder;
  for (int scale : {1, 64, 256}) {
    for (const FastEncoder* e : {&phototune::color::SrgbEncoderFor(scale), &phototune::color::AdobeEncoderFor(scale)}) {
      const int max = 255 * scale;
      for (int m = 1; m <= max; ++m) {
        // The top sample has no next threshold, so 1.5 stands in and the midpoint tests an input
        // beyond white.
        const double t = e->Threshold(m), next = m < max ? e->Threshold(m + 1) : 1.5;
        for (double x : {t, std::nextafter(t, 0.0), std::nextafter(t, 2.0), (t + next) / 2})
          ASSERT_EQ(e->Encode(x), e->Reference(x)) << "scale " << scale << " x " << x;
      }
    }
  }
}
