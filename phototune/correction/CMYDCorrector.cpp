/*
 * Turns four integer colour values into three lookup curves, one per RGB channel, and maps image
 * samples through them. In mode 0 each non-zero value fills a table of its own, which is composed
 * onto the curves of the channels it moves; in mode 1 a power function is written straight into
 * the curves. Both modes start from fresh identity curves, so nothing carries over from an earlier
 * Apply.
 */
#include "phototune/correction/CMYDCorrector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "phototune/correction/HandlerGuard.h"
#include "phototune/image/StepArguments.h"

namespace {

// 255 in 8.8 fixed point, and the last index of a curve.
constexpr int kTop = 65280;

std::unique_ptr<int32_t[]> IdentityCurve() {
  std::unique_ptr<int32_t[]> c(new (std::nothrow) int32_t[QORManualCorrectionTbl::kEntries]);
  if (!c) throw QORException(QORException::QOREX_MEMORY);
  for (int i = 0; i <= kTop; ++i) c[i] = i;
  return c;
}

// Each of the four shades has the range of its own field.
bool InRange(int field, int v) { return phototune::StepAllows(phototune::Step::Colour, field, v); }

// The power of one value in density mode: 300 gives 5, -300 gives 1/5.
double Exponent(int v) { return v >= 0 ? 1.0 + 4.0 * v / 300.0 : 1.0 / (1.0 + 4.0 * -v / 300.0); }

}  // namespace

QORManualCorrectionTbl::QORManualCorrectionTbl() : m_curve(IdentityCurve()) {}

void QORManualCorrectionTbl::MakeCurve(int value, bool autoFixActive) {
  if (value == 0) return;
  const int a = std::abs(value);
  // The floor keeps e at or above 5 * 256 for positive values and 20 * 256 for negative ones,
  // however large the value.
  const double floor = autoFixActive ? (value <= 0 ? 20.0 : 5.0) : 0.0;
  // At the end of the range the ratio stops short of 1, so that the end point stays finite.
  const double ratio = a < 300 ? a / 300.0 : 299.0 / 300.0;
  // Without the fix, 150 and -150 both give e of about 27,786: 150 scales full input down to e,
  // while -150 stretches e up to kTop.
  const double e = ((1.0 - std::pow(ratio, 0.8)) * (255.0 - floor) + floor) * 256.0;
  int32_t* c = m_curve.get();
  if (value > 0) {
    for (int i = 0; i <= kTop; ++i) c[i] = static_cast<int32_t>(i / 65280.0 * e);
    return;
  }
  // At -300 without the fix e is about 174, so entries from 174 on are set to kTop. For smaller
  // magnitudes the table runs past kTop and relies on the clamp in Compose.
  const int saturateFrom = a == 300 ? static_cast<int>(e) : kTop + 1;
  for (int i = 0; i <= kTop; ++i) c[i] = i < saturateFrom ? static_cast<int32_t>(i / e * 65280.0) : kTop;
}

void QORCMYDCorrector::Init() {
  for (auto& c : m_curve) c = IdentityCurve();
}

void QORCMYDCorrector::Free() {
  for (auto& c : m_curve) c.reset();
}

void QORCMYDCorrector::Compose(int32_t* curve, const int32_t* table) {
  // The clamp keeps every entry a valid index for the next table composed onto the same curve.
  for (int i = 0; i <= kTop; ++i) curve[i] = std::clamp(table[curve[i]], 0, kTop);
}

void QORCMYDCorrector::BuildCurves(int cyan, int magenta, int yellow, int density, bool autoFixActive) {
  Init();
  // Each value composes a fresh curve into the channels it moves.
  const auto compose = [&](int v, std::initializer_list<int> channels) {
    if (v == 0) return;
    QORManualCorrectionTbl t;
    t.MakeCurve(v, autoFixActive);
    for (int c : channels) Compose(m_curve[c].get(), t.Curve());
  };
  compose(cyan, {0});
  compose(magenta, {1});
  compose(yellow, {2});
  compose(density, {0, 1, 2});
}

void QORCMYDCorrector::ApplyCurves(QORImageInstRGB48& input, QORImageInstRGB48& output) const {
  if (!m_curve[0] || !m_curve[1] || !m_curve[2]) throw QORException(QORException::QOREX_PARAMETER);
  for (int y = 0; y < input.GetHeight(); ++y) {
    const uint16_t* s = input.RowPtr(y);
    uint16_t* d = output.RowPtr(y);
    for (int i = 0; i < input.GetWidth() * 3; ++i)
      d[i] = static_cast<uint16_t>(m_curve[i % 3][std::min<int>(s[i], kTop)]);
  }
}

void QORCMYDCorrector::ApplyDensityMode(QORImageInstRGB48& input, QORImageInstRGB48& output, int cyan, int magenta,
                                        int yellow, int density) {
  // Init also supplies the entry at kTop, which the loop below leaves out. With cyan at 300 and
  // density at 0, entry 32640 becomes 0.5 to the fifth power times 65280, or 2040.
  Init();
  const double gd = Exponent(density);
  const double g[3] = {Exponent(cyan), Exponent(magenta), Exponent(yellow)};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < kTop; ++i)
      m_curve[c][i] = std::clamp(
          static_cast<int32_t>(std::pow(std::pow(i / 65280.0, g[c]), gd) * 65280.0 + 0.5), 0, kTop);
  ApplyCurves(input, output);
}

void QORCMYDCorrector::Apply(QORImageInstRGB48* input, QORImageInstRGB48* output, int cyan, int magenta, int yellow,
                             int density, int mode, uint8_t autoFixActive) {
  if (!input || !output || !InRange(0, cyan) || !InRange(1, magenta) || !InRange(2, yellow) ||
      !InRange(3, density) || autoFixActive > 1 || !InRange(4, mode))
    throw QORException(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(*input, *output, [&] {
    if (mode == 0) {
      BuildCurves(cyan, magenta, yellow, density, autoFixActive != 0);
      ApplyCurves(*input, *output);
    } else {
      ApplyDensityMode(*input, *output, cyan, magenta, yellow, density);
    }
  });
}
