/*
 * Builds the tables that stand in for the power curves when rows of pixels are converted. A
 * FastEncoder turns its curve into thresholds, adds a guess and a parabola per bin, and measures
 * how far the guesses stray. The decode tables and encoders in turn fill the pair tables, which
 * convert 8-bit pixels by looking up two channels at a time. Function-local statics build the
 * shared tables on first use and keep them.
 */
#include "phototune/image/FastColor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "phototune/image/ColorTransform.h"

namespace phototune::color {

namespace {
uint64_t BitsOf(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
double FromBits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}
int ClampScaled(double v, int scale, int max) {
  const int n = static_cast<int>(v * scale + 0.5);
  return n < 0 ? 0 : (n > max ? max : n);
}
}  // namespace

FastEncoder::FastEncoder(EncodeFn fn, bool srgbCurve, int scale)
    : m_fn(fn), m_scale(scale), m_max(255 * scale) {
  m_thresholds.assign(static_cast<size_t>(m_max) + 1, 0.0);
  for (int m = 1; m <= m_max; ++m) {
    // The encoded value where rounding passes from sample m - 1 to m, then taken back through the
    // inverse curve: at scale 1, m = 1 gives 0.5 / 255, about 0.00196.
    const double q = (m - 0.5) / (255.0 * scale);
    double t;
    if (!srgbCurve) t = std::pow(q, 2.2);
    else if (q <= 12.92 * 0.0031308) t = q / 12.92;
    else t = std::pow((q + 0.055) / 1.055, 2.4);
    // The binary search in measure needs ascending thresholds, also where the two sRGB pieces
    // meet.
    m_thresholds[m] = std::max(t, m_thresholds[m - 1]);
  }
  if (srgbCurve) {
    // The two pieces of the sRGB curve do not meet exactly; there the curve is not monotonic.
    m_junctionLow = 0.00313;
    m_junctionHigh = 0.003132;
  }
  // The bits of positive doubles sort like their values, so dropping the low kShift bits numbers
  // the bins in ascending order.
  m_binBase = BitsOf(kLow) >> kShift;
  const uint64_t binEnd = (BitsOf(2.0) >> kShift) + 1;
  m_guess.resize(binEnd - m_binBase);
  int n = 0;
  for (uint64_t b = m_binBase; b < binEnd; ++b) {
    while (n < m_max && m_thresholds[n + 1] <= FromBits(b << kShift)) ++n;
    int end = n;
    while (end < m_max && m_thresholds[end + 1] <= FromBits((b + 1) << kShift)) ++end;
    m_guess[b - m_binBase] = {static_cast<float>(n), static_cast<float>(end - n) / 65536.0f};
  }
  // The parabolas through each bin's ends and middle.
  m_curve.resize(m_guess.size());
  for (uint64_t b = m_binBase; b < binEnd; ++b) {
    const double x0 = FromBits(b << kShift), h = FromBits((b + 1) << kShift) - x0;
    const double g0 = fn(x0) * scale + 0.5, gm = fn(x0 + h / 2) * scale + 0.5, g1 = fn(x0 + h) * scale + 0.5;
    // With these coefficients g0 + u * (b + u * c) gives gm at u = h / 2 and g1 at u = h.
    const double c = 2 * (g0 + g1 - 2 * gm) / (h * h);
    m_curve[b - m_binBase] = {x0, g0, (g1 - g0) / h - c * h, c};
  }
  // Both the guess and the exact sample rise with x, and the exact one is constant between
  // thresholds, so the guess error is widest at a bin's ends and on either side of each
  // threshold: measuring it there bounds it for every x.
  const double* t = m_thresholds.data();
  auto measure = [&](double x) {
    if (!(x >= kLow) || !(x < 2.0)) return;
    // Index of the last threshold not above x: between t[3] and t[4], upper_bound stops at t + 4
    // and exact is 3.
    const int exact = static_cast<int>(std::upper_bound(t + 1, t + m_max + 1, x) - t) - 1;
    const int guess = GuessAt(BitsOf(x));
    m_under = std::max(m_under, exact - guess);
    m_over = std::max(m_over, guess - exact);
  };
  for (uint64_t b = m_binBase; b < binEnd; ++b) {
    measure(FromBits(b << kShift));
    measure(FromBits(((b + 1) << kShift) - 1));
  }
  measure(kLow);
  for (int m = 1; m <= m_max; ++m) {
    measure(t[m]);
    measure(std::nextafter(t[m], 0.0));
  }
  if (m_under + m_over > kWindow) std::abort();  // bins too coarse for the window
  // The padding lets lookups run past m_max, as when GuessAvx2 loads the threshold above the
  // largest sample. Resizing may move the array, so t must not be used from here on.
  m_thresholds.resize(m_thresholds.size() + kWindow, HUGE_VAL);
}

int FastEncoder::Reference(double x) const { return ClampScaled(m_fn(x), m_scale, m_max); }

namespace {
template <double (*Fn)(double), int N>
const double* MakeTable(double step) {
  // Each pairing of Fn and N has one table, and step counts only in the call that builds it.
  static const std::vector<double> table = [step] {
    std::vector<double> t(N);
    for (int i = 0; i < N; ++i) t[i] = Fn(i * step);
    return t;
  }();
  return table.data();
}
}  // namespace

const double* SrgbDecodeTable8() { return MakeTable<SrgbDecode, 256>(1.0); }
const double* SrgbDecodeTable16() { return MakeTable<SrgbDecode, 65536>(0.00390625); }
const double* AdobeDecodeTable8() { return MakeTable<AdobeDecode, 256>(1.0); }
const double* AdobeDecodeTable16() { return MakeTable<AdobeDecode, 65536>(0.00390625); }

const FastEncoder& AdobeEncoderFor(int scale) {
  static const FastEncoder e1(AdobeEncode, false, 1), e64(AdobeEncode, false, 64),
      e256(AdobeEncode, false, 256);
  return scale == 1 ? e1 : (scale == 64 ? e64 : e256);
}

const FastEncoder& SrgbEncoderFor(int scale) {
  static const FastEncoder e1(SrgbEncode, true, 1), e64(SrgbEncode, true, 64),
      e256(SrgbEncode, true, 256);
  return scale == 1 ? e1 : (scale == 64 ? e64 : e256);
}

namespace {
void SizePairs(PairTables& p) {
  for (auto* t : {&p.t0, &p.t1, &p.t2}) t->resize(65536);
}

// Two samples suffice as an index because this matrix takes no blue into red and no red into green
// or blue. The largest entry, 255 * 256 = 65280, fits 16 bits.
PairTables BuildSrgbToAdobe(int scale) {
  const double* dec = SrgbDecodeTable8();
  const FastEncoder& enc = AdobeEncoderFor(scale);
  PairTables p;
  SizePairs(p);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      double R, G, B;
      SrgbToAdobeMatrix(dec[a], dec[b], 0.0, R, G, B);  // red of (r = a, g = b)
      p.t0[a * 256 + b] = static_cast<uint16_t>(enc.Reference(R));
      SrgbToAdobeMatrix(0.0, dec[a], dec[b], R, G, B);  // green and blue of (g = a, b = b)
      p.t1[a * 256 + b] = static_cast<uint16_t>(enc.Reference(G));
      p.t2[a * 256 + b] = static_cast<uint16_t>(enc.Reference(B));
    }
  return p;
}

// Sample of one channel as a function of the weak third sample, as base | step << 8.
// Answers false when it moves by more than one step.
template <class F>
bool StepOf(F sampleAt, int direction, uint16_t& entry) {
  // A step of 0 means the third sample changes nothing. If base is 100 and direction -1 takes
  // effect from 180 on, the entry is 100 | 180 << 8, and ConvertPairs subtracts 1 once b >= 180.
  // The base must fit in 8 bits, hence scale 1.
  const int base = sampleAt(0), last = sampleAt(255);
  if (last == base) {
    entry = static_cast<uint16_t>(base);
    return true;
  }
  if (last != base + direction) return false;
  int lo = 0, hi = 255;  // sampleAt(lo) == base, sampleAt(hi) == last
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    (sampleAt(mid) == base ? lo : hi) = mid;
  }
  entry = static_cast<uint16_t>(base | hi << 8);
  return true;
}

// Green needs no step, since its row of the matrix has no blue term. Blue weakly lowers red and
// red weakly raises blue, which gives the directions -1 and 1.
bool BuildAdobeToSrgb(PairTables& p) {
  const double* dec = AdobeDecodeTable8();
  const FastEncoder& enc = SrgbEncoderFor(1);
  SizePairs(p);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      double r, g, bl;
      AdobeToSrgbMatrix(dec[a], dec[b], 0.0, r, g, bl);
      p.t1[a * 256 + b] = static_cast<uint16_t>(enc.Encode(g));
      const bool red = StepOf(
          [&](int B) {
            double x0, x1, x2;
            AdobeToSrgbMatrix(dec[a], dec[b], dec[B], x0, x1, x2);
            return enc.Encode(x0);
          },
          -1, p.t0[a * 256 + b]);
      const bool blue = StepOf(
          [&](int R) {
            double x0, x1, x2;
            AdobeToSrgbMatrix(dec[R], dec[a], dec[b], x0, x1, x2);
            return enc.Encode(x2);
          },
          1, p.t2[a * 256 + b]);
      if (!red || !blue) return false;
    }
  return true;
}
}  // namespace

const PairTables& SrgbToAdobePairs(int scale) {
  if (scale == 1) {
    static const PairTables p = BuildSrgbToAdobe(1);
    return p;
  }
  if (scale == 64) {
    static const PairTables p = BuildSrgbToAdobe(64);
    return p;
  }
  static const PairTables p = BuildSrgbToAdobe(256);
  return p;
}

// A failed build is remembered as nullptr, and FastTransfer then converts through the decode table
// and encoder instead.
const PairTables* AdobeToSrgbPairs8() {
  static const PairTables* const p = [] {
    static PairTables tables;
    return BuildAdobeToSrgb(tables) ? &tables : nullptr;
  }();
  return p;
}

}  // namespace phototune::color
