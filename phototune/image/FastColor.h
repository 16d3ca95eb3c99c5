#pragma once
#include <cstdint>
#include <vector>

// Table-driven sRGB <-> Adobe RGB that returns exactly what the per-pixel transform returns.
// Decoding is a table of the transform's own doubles. Encoding finds the output sample
// by thresholds on the linear value; where a value lies so close to a threshold that
// rounding inside pow could decide, it is computed by the transform itself.
namespace phototune::color {

class FastEncoder {
public:
  using EncodeFn = double (*)(double);
  FastEncoder(EncodeFn fn, bool srgbCurve, int scale);

  int Encode(double x) const {
    if (!(x >= kLow)) return 0;
    if (x >= 2.0) return m_max;
    uint64_t bits;
    __builtin_memcpy(&bits, &x, sizeof bits);
    const uint32_t bin = static_cast<uint32_t>((bits >> kShift) - m_binBase);
    int n = m_bins[bin];
    const double* t = m_thresholds.data();
    while (n < m_max && t[n + 1] <= x) ++n;
    if ((n > 0 && x < t[n] * (1.0 + 1e-9)) || (n < m_max && x >= t[n + 1] * (1.0 - 1e-9)) ||
        (x >= m_junctionLow && x <= m_junctionHigh))
      return Reference(x);
    return n;
  }
  int Reference(double x) const;

private:
  static constexpr double kLow = 9.094947017729282e-13;  // 2^-40
  static constexpr int kShift = 40;                       // 12 mantissa bits per bin
  EncodeFn m_fn;
  int m_scale;
  int m_max;
  double m_junctionLow = 1.0, m_junctionHigh = 0.0;
  uint64_t m_binBase = 0;
  std::vector<double> m_thresholds;  // [m]: smallest linear value giving sample m (1..max)
  std::vector<uint16_t> m_bins;      // samples reached at the start of each bin
};

// 8-bit sources. Each target sample of sRGB -> Adobe RGB depends on two source samples
// only, so it is a table over that pair. Adobe RGB -> sRGB (8-bit targets) moves red and
// blue by less than a third of a step through their third sample: the table holds the
// sample at third sample 0 (low byte) and the third sample from which it is one lower
// (red) or higher (blue), 0 where it never changes (high byte).
struct PairTables {
  std::vector<uint16_t> t0, t1, t2;  // [first * 256 + second]
};
const PairTables& SrgbToAdobePairs(int scale);  // red over (r, g), green and blue over (g, b)
// Red over (R, G) stepping down with B, green over (R, G), blue over (G, B) stepping up
// with R; nullptr if some pair moved by more than one step (then the encoder is used).
const PairTables* AdobeToSrgbPairs8();

// Linear values of every 8-bit or 8.8 16-bit input sample.
const double* SrgbDecodeTable8();
const double* SrgbDecodeTable16();
const double* AdobeDecodeTable8();
const double* AdobeDecodeTable16();
// Encoders for target scales 1, 64 and 256.
const FastEncoder& AdobeEncoderFor(int scale);
const FastEncoder& SrgbEncoderFor(int scale);

}  // namespace phototune::color
