/*
 * Builds a 256-node tone curve for a picture from its luma histogram, where a node is an output
 * level times 256. TQAutoFix_HistogramCurve picks a parameter block from flash, scene and face
 * data, reshapes the histogram by the black and white levels already in the curve set, and
 * condenses it into dark and middle shares. TQToneParams_Run uses those shares to walk the block
 * down to one row, which names a power, knee or polynomial curve that overwrites identity nodes.
 * The guard then rejects or clamps the result before it is copied out, so an exception on the way
 * leaves the set's nodes as they were.
 */
#include "phototune/autofix/ToneCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "phototune/autofix/AutoFixHandlers.h"

namespace {

[[noreturn]] void NoResult() { throw QORException(QORException::QOREX_NO_RESULT); }

QORToneNodes Identity() {
  QORToneNodes n{};
  for (int i = 0; i < 256; ++i) n[i] = i * 256;
  return n;
}

// i^0.01 for i = 0..255; powers are formed as products of these factors.
const std::array<double, 256>& RootTable() {
  // Built once, on first use. Entry 0 is 0 and entry 1 is 1, so quotients of entries from 1 up
  // never divide by zero.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = std::pow(double(i), 0.01);
    return t;
  }();
  return table;
}

// The power's exponent in hundredths: (10000 / v - 1), at least 1.
int Hundredths(int v) {
  // v = 80 gives 10000 / 80 = 125, hence 124 hundredths, an exponent of 1.24; v = 125 gives 0.79.
  if (v <= 0) NoResult();
  const int p = 10000 / v;
  return p <= 2 ? 1 : p - 1;
}

double PowerOf(double factor, int hundredths) {
  double r = 1.0;
  for (int k = 0; k < hundredths; ++k) r *= factor;
  return r;
}

// Readers of the block's fields, each checked against the block's length.
struct BlockReader {
  const unsigned char* bytes;
  int length;
  int At(int offset) const {
    // Offsets are computed from counts inside the block, so a wrong count ends here instead of
    // reading past the end.
    if (offset < 0 || offset >= length) NoResult();
    return bytes[offset];
  }
};

QORDecimal Normalise(QORDecimal d) {
  // Four digits are kept: 123456 becomes 12346, then 1235 with the exponent raised by 2. Factors
  // of at most 10000 keep a product within 10^8.
  while (std::llabs(d.mantissa) > 10000) {
    d.mantissa = (d.mantissa + 5) / 10;
    ++d.exponent;
  }
  return d;
}

// The mantissa at exponent -4; a value far beyond the curve's range is held at a bound
// that still ends at a clipped node.
int64_t AtExponentMinus4(QORDecimal d) {
  constexpr int64_t kBound = int64_t(1) << 40;
  while (d.exponent < -4) {
    d.mantissa = (d.mantissa + 5) / 10;
    ++d.exponent;
  }
  while (d.exponent > -4) {
    // Tested before the multiplication, so the mantissa cannot overflow 64 bits.
    if (std::llabs(d.mantissa) > kBound) return d.mantissa < 0 ? -kBound : kBound;
    d.mantissa *= 10;
    --d.exponent;
  }
  return d.mantissa;
}

}  // namespace

QORDecimal TQDecimal_Multiply(QORDecimal a, QORDecimal b) {
  a = Normalise(a);
  b = Normalise(b);
  return Normalise({a.mantissa * b.mantissa, a.exponent + b.exponent});
}

QORDecimal TQDecimal_Add(QORDecimal a, QORDecimal b) {
  return {AtExponentMinus4(a) + AtExponentMinus4(b), -4};
}

QORToneBlockId TQToneParams_Select(int flashFired, int exposureTime, int sceneClass, int faceCount,
                                   int largestFaceSize) {
  int mode = sceneClass == 1 ? 2 : sceneClass == 2 || sceneClass == 4 ? 3 : sceneClass == 3 || sceneClass == 5 ? 1 : 0;
  // A face larger than 30 overrides the scene: class 5 with a face of 31 takes mode 2, with a face
  // of 30 it stays at mode 1.
  if (faceCount != 0 && largestFaceSize > 30) mode = 2;
  static constexpr QORToneBlockId kNoFlash[4] = {kToneBlockA, kToneBlockA1, kToneBlockB, kToneBlockC};
  static constexpr QORToneBlockId kFlash[4] = {kToneBlockD, kToneBlockA1, kToneBlockB, kToneBlockE};
  if (flashFired == 0) return kNoFlash[mode];
  return exposureTime == 0 ? kFlash[mode] : kToneBlockE;
}

std::array<int64_t, 256> TQHistogram_Remap(const std::array<int64_t, 256>& src, int c, int d, int a, int b) {
  if (d == c || b == a) NoResult();
  std::array<int64_t, 256> h{};
  for (int f = 0; f <= d - c; ++f) {
    const int level = std::clamp(static_cast<int>(std::floor(double(f) * (b - a) / (d - c) + 0.5 + a)), 0, 255);
    // The added 1 tells a level that was mapped with a count of zero from one that nothing
    // reached; it is taken off at the end. When several inputs land on one level, the last one
    // stands.
    h[level] = src[std::clamp(c + f, 0, 255)] + 1;
  }
  // Empty levels between two filled ones take linear steps; after the last, its value.
  int current = 0;
  while (current < 255) {
    int next = current + 1;
    while (next < 256 && h[next] == 0) ++next;
    if (next == 256) {
      for (int i = current + 1; i < 256; ++i) h[i] = h[current];
      break;
    }
    // With counts 20 at level 0 and 70 at level 5, the stored values are 21 and 71, the step is
    // 10, and levels 1 to 4 end as 30, 40, 50 and 60.
    const int64_t step = (h[next] - h[current]) / (next - current);
    for (int i = current + 1; i < next; ++i) h[i] = h[current] + step * (i - current);
    current = next;
  }
  for (int64_t& v : h)
    if (v != 0) --v;
  return h;
}

QORHistogramShares TQHistogram_Shares(const std::array<int64_t, 256>& h, const unsigned char* block, int whiteOutput) {
  const int w = block[2], l1 = std::min<int>(block[3], 255), l2 = std::min<int>(block[4], 255);
  int64_t total = 0, dark = 0, middle = 0;
  for (int i = 0; i < 256; ++i) {
    total += h[i];
    if (i <= l1) dark += h[i];
    else if (i <= l2) middle += h[i];
  }
  if (total == 0) NoResult();
  const double darkShare = double(dark) / double(total), middleShare = double(middle) / double(total);
  QORHistogramShares s;
  s.dark = static_cast<int>(std::floor(darkShare * 10000));
  s.middle = static_cast<int>(std::floor(middleShare * 10000));
  // Byte 2 weighs the dark share in tenths: 20 with a dark share of 0.25 and a middle share of 0.5
  // gives 10000. Larger weights can pass 10000.
  s.weighted = static_cast<int>(std::floor((w / 10.0 * darkShare + middleShare) * 10000));
  s.whiteOutput = whiteOutput;
  return s;
}

void TQToneParams_Run(const unsigned char* bytes, int length, const QORHistogramShares& s, QORToneNodes& nodes) {
  const BlockReader r{bytes, length};
  if (length < 8 || r.At(0) + 256 * r.At(1) != length) NoResult();
  unsigned sum = 0;
  for (int i = 0; i < length - 1; ++i) sum += bytes[i];
  if ((sum & 0xFF) != bytes[length - 1]) NoResult();

  const int n = r.At(5);
  if (n < 1) NoResult();
  const int sizes = 6;
  int subs = 0;
  for (int k = 0; k < n; ++k) subs += r.At(sizes + k);
  // Sections follow one another, so every offset depends on the counts before it. Two classes with
  // 3 and 1 sub-entries give row counts at 8, thresholds at 12, pairs at 14 and rows at 22.
  const int rowCounts = sizes + n, thresholds = rowCounts + subs, pairs = thresholds + n, rows = pairs + 2 * subs;

  // The first class whose threshold exceeds the white output wins; the last class also serves when
  // none does.
  int cls = n - 1;
  for (int k = 0; k < n; ++k)
    if (r.At(thresholds + k) > s.whiteOutput) { cls = k; break; }
  int first = 0;
  for (int k = 0; k < cls; ++k) first += r.At(sizes + k);
  int sub = -1, v = 0;
  for (int k = first; k < first + r.At(sizes + cls); ++k)
    if (r.At(pairs + 2 * k) > s.weighted / 100) {
      sub = k;
      v = r.At(pairs + 2 * k + 1);
      break;
    }
  // No sub-entry applies, so the caller's nodes stay unchanged.
  if (sub < 0) return;

  // Walk the rows of the sub-entries before the chosen one to find its first row.
  auto rowSize = [&](int offset) {
    // A row is a dark threshold in percent and a type; type 2 adds a knee byte, type 3 six
    // coefficients of four bytes.
    const int type = r.At(offset + 1);
    return type == 3 ? 26 : type == 2 ? 3 : 2;
  };
  int offset = rows;
  for (int k = 0; k < sub; ++k)
    for (int j = 0; j < r.At(rowCounts + k); ++j) offset += rowSize(offset);
  for (int j = 0; j < r.At(rowCounts + sub); ++j, offset += rowSize(offset)) {
    if (r.At(offset) <= s.dark / 100) continue;
    const int type = r.At(offset + 1);
    // A type 1 row with v = 100 passes the tests below and ends in NoResult.
    if (type == 1 && v != 100) return TQToneCurve_Power(v, nodes);
    if (type == 2) return TQToneCurve_Knee(v, r.At(offset + 2), nodes);
    if (type == 3) {
      QORDecimal c[6];
      for (int k = 0; k < 6; ++k) {
        const int at = offset + 2 + 4 * k;
        int32_t m = (r.At(at) << 16) | (r.At(at + 1) << 8) | r.At(at + 2);
        // Extends the 24-bit sign: FF FF FE becomes -2.
        if (m & 0x800000) m -= 0x1000000;
        c[k] = {m, static_cast<int8_t>(r.At(at + 3))};
      }
      return TQToneCurve_Polynomial(c, nodes);
    }
    NoResult();
  }
}

void TQToneCurve_Power(int v, QORToneNodes& nodes) {
  const int e = Hundredths(v);
  const auto& t = RootTable();
  nodes[0] = 0;
  // The divisor is 255^0.01, so the base is i / 255. Node 255 comes to about 255.5 * 256 = 65408,
  // which the guard lowers to 65280.
  for (int i = 1; i < 256; ++i)
    nodes[i] = static_cast<int32_t>(std::floor((255.0 * PowerOf(t[i] / 1.056976671, e) + 0.5) * 256.0));
}

void TQToneCurve_Knee(int v, int K, QORToneNodes& nodes) {
  if (K >= 255 || K < 0) NoResult();
  const int e = Hundredths(v);
  const auto& t = RootTable();
  for (int i = 0; i <= K; ++i) nodes[i] = i * 256;
  for (int j = K + 1; j < 256; ++j)
    nodes[j] = static_cast<int32_t>(
        std::floor((255 - K) * PowerOf(t[j - K] / t[255 - K], e) * 256.0 + 256.0 * K + 0.5));
  // The smoothing below divides by K.
  if (K == 0) NoResult();
  const int64_t x0 = static_cast<int64_t>(0.8 * K), x1 = static_cast<int64_t>(1.2 * K);
  // A knee so high that its smoothing would leave the curve is degenerate.
  if (x1 > 255) throw QORException(QORException::QOREX_DEGENERATE);
  const int64_t y0 = nodes[x0] >> 8, y1 = nodes[x1] >> 8;
  // The slope of the chord from (x0, y0) to (x1, y1), times 10000, taking the run as 0.4 K; g is
  // its square on the same scale.
  const int64_t q = (y1 - y0) * (50000 / (2 * K));
  const int64_t g = q * q / 10000;
  const int64_t h = 5 * g + 50000;
  // (xm, ym) lies about midway between the corner (K, K) and its foot on that chord, which rounds
  // the corner off.
  const int64_t xm = (q + 9 * g + 100000) * K / (2 * h);
  const int64_t ym = (q + 10 * g + 90000) * K / (2 * h);
  // These would be zero divisors in the parabola's weights. K = 1 ends here, as xm truncates to 0,
  // the same as x0.
  if (xm == x0 || xm == x1 || x0 == x1) throw QORException(QORException::QOREX_DEGENERATE);
  for (int64_t X = x0; X <= x1; ++X) {
    // T1, Tm and T0 are Lagrange terms of the parabola through the three points, scaled by 10000
    // to keep fractions in integers.
    const int64_t T1 = (X - xm) * (X - x0) * 10000 / ((x1 - x0) * (x1 - xm)) * y1;
    const int64_t Tm = (X - x1) * (X - x0) * 10000 / ((xm - x0) * (xm - x1)) * ym;
    const int64_t T0 = (X - xm) * (X - x1) * 10000 / ((x0 - xm) * (x0 - x1)) * y0;
    nodes[X] = static_cast<int32_t>((T1 + Tm + T0) * 256 / 10000);
  }
}

void TQToneCurve_Polynomial(const QORDecimal c[6], QORToneNodes& nodes) {
  nodes[0] = 0;
  for (int x = 1; x < 256; ++x) {
    QORDecimal y{0, -4};
    QORDecimal power{1, 0};
    for (int k = 0; k < 6; ++k) {
      // The power advances before a zero coefficient is skipped, so later terms still get x^k.
      if (k > 0) power = TQDecimal_Multiply(power, {x, 0});
      if (c[k].mantissa == 0) continue;
      y = TQDecimal_Add(y, k == 0 ? c[0] : TQDecimal_Multiply(c[k], power));
    }
    // The 5000 adds half a level: a y of 100 has mantissa 1000000 and gives 25728, which is 100.5
    // * 256.
    const int64_t node = (y.mantissa + 5000) * 256 / 10000;
    nodes[x] = static_cast<int32_t>(std::clamp<int64_t>(node, 0, QORAutoFixCurves::kCurveTop));
  }
}

void TQAutoFix_HistogramCurve(const QORAutoFixState* state, QORAutoFixCurves* set) {
  if (!state || !set) throw QORException(QORException::QOREX_PARAMETER);
  const QORAutoFixAnalysis& a = state->analysis;
  const QORToneBlock& block = kToneBlocks[TQToneParams_Select(
      state->flashFired, state->exposureTime, state->sceneClass, state->decision.faceCount, a.largestFaceSize)];
  std::array<int64_t, 256> h{};
  for (int i = 0; i < 256; ++i) h[i] = a.lumaTable[i];
  h = TQHistogram_Remap(h, set->blackInput, set->whiteInput, set->blackOutput, set->whiteOutput);
  const QORHistogramShares shares = TQHistogram_Shares(h, block.bytes, set->whiteOutput);
  QORToneNodes nodes = Identity();
  TQToneParams_Run(block.bytes, block.length, shares, nodes);
  TQToneNodes_Guard(nodes);
  std::copy(nodes.begin(), nodes.end(), set->nodes);
}

void TQToneNodes_Guard(QORToneNodes& nodes) {
  // A curve that clips more than ten end nodes is not trusted.
  int clipped = 0;
  // Counted before clamping. Identity itself scores 2, for nodes 0 and 255.
  for (int i = 0; i < 20; ++i) clipped += nodes[i] == 0;
  for (int i = 236; i < 256; ++i) clipped += nodes[i] >= 65280 && nodes[i] <= 65535;
  if (clipped > 10) nodes = Identity();
  for (int32_t& n : nodes) n = std::clamp(n, 0, QORAutoFixCurves::kCurveTop);
}
