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
    // A first guess from a line through the bin, off by at most m_under below and
    // m_over above; the thresholds in that window decide exactly, without a branch.
    int lo = GuessAt(bits) - m_under;
    lo = lo < 0 ? 0 : lo;
    const double* t = m_thresholds.data();
    int n = lo;
    for (int j = 1; j <= kWindow; ++j) n += t[lo + j] <= x;
    if ((n > 0 && x < t[n] * (1.0 + 1e-9)) || (n < m_max && x >= t[n + 1] * (1.0 - 1e-9)) ||
        (x >= m_junctionLow && x <= m_junctionHigh))
      return Reference(x);
    return n;
  }
  // Smallest linear value that gives sample m (1..max).
  double Threshold(int m) const { return m_thresholds[m]; }
  int Reference(double x) const;

  // For row kernels that encode several values at once: a guess close enough to be right
  // nearly always, which the thresholds then confirm or send back to Encode. Each bin holds
  // the sample plus one half as a parabola in x - x0 (x0 the bin's start).
  struct alignas(32) Curve {
    double x0, a, b, c;  // sample + 0.5 near a + (x - x0) (b + (x - x0) c)
  };
  struct Parts {
    const double* thresholds;  // [m] as Threshold(m), [0] = 0, [max + 1] = +inf
    const Curve* curve;        // one per bin, indexed by (bits >> kShift) - binBase
    uint64_t binBase;
    int max;
    double junctionLow, junctionHigh;  // where Encode always takes the exact transform
  };
  Parts GetParts() const {
    return {m_thresholds.data(), m_curve.data(), m_binBase, m_max, m_junctionLow, m_junctionHigh};
  }
  static constexpr double kLow = 9.094947017729282e-13;  // 2^-40: Encode gives 0 below it
  static constexpr int kShift = 45;                       // 7 mantissa bits per bin

private:
  static constexpr int kFracShift = kShift - 16;          // 16 bits of position in the bin
  struct Guess {
    float base, slope;  // sample at the bin's start, samples per 1/65536 of the bin
  };
  static constexpr int kWindow = 3;  // widest guess error the constructor accepts
  int GuessAt(uint64_t bits) const {
    const Guess& g = m_guess[static_cast<uint32_t>((bits >> kShift) - m_binBase)];
    const int n = static_cast<int>(g.base + g.slope * static_cast<float>((bits >> kFracShift) & 0xFFFF));
    return n < m_max ? n : m_max;
  }
  EncodeFn m_fn;
  int m_scale;
  int m_max;
  int m_under = 0, m_over = 0;  // most the exact sample lies above / below the guess
  double m_junctionLow = 1.0, m_junctionHigh = 0.0;
  uint64_t m_binBase = 0;
  std::vector<double> m_thresholds;  // [m]: smallest linear value giving sample m (1..max), then +inf
  std::vector<Guess> m_guess;        // one per bin
  std::vector<Curve> m_curve;        // one per bin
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
