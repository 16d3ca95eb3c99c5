#include "phototune/image/FastColor.h"

#include <algorithm>
#include <cmath>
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
    const double q = (m - 0.5) / (255.0 * scale);
    double t;
    if (!srgbCurve) t = std::pow(q, 2.2);
    else if (q <= 12.92 * 0.0031308) t = q / 12.92;
    else t = std::pow((q + 0.055) / 1.055, 2.4);
    m_thresholds[m] = std::max(t, m_thresholds[m - 1]);
  }
  if (srgbCurve) {
    // The two pieces of the sRGB curve do not meet exactly; there the curve is not monotonic.
    m_junctionLow = 0.00313;
    m_junctionHigh = 0.003132;
  }
  m_binBase = BitsOf(kLow) >> kShift;
  const uint64_t binEnd = (BitsOf(2.0) >> kShift) + 1;
  m_bins.resize(binEnd - m_binBase);
  int n = 0;
  for (uint64_t b = m_binBase; b < binEnd; ++b) {
    const double low = FromBits(b << kShift);
    while (n < m_max && m_thresholds[n + 1] <= low) ++n;
    m_bins[b - m_binBase] = static_cast<uint16_t>(n);
  }
}

int FastEncoder::Reference(double x) const { return ClampScaled(m_fn(x), m_scale, m_max); }

namespace {
template <double (*Fn)(double), int N>
const double* MakeTable(double step) {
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

}  // namespace phototune::color
