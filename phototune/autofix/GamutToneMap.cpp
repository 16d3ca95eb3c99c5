/*
 * Applies a tone curve to one YCbCr colour with regard to the RGB cube's limits at its hue. The
 * hue selects a cusp, which gives the upper and lower luma limits at the colour's chroma. The new
 * luma is fitted between the moved limits, and the chroma gain is then derived from it. A curve
 * that darkens the colour skips all this and leaves the chroma alone.
 */
#include "phototune/autofix/GamutToneMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "phototune/autofix/AutoFixAnalysis.h"
#include "phototune/image/QORException.h"

namespace {

// A curve index of a value that may leave 0..255 (a colour beyond its cusp).
int Index(double v) {
  // The negated test also sends NaN to 0.
  if (!(v > 0.0)) return 0;
  return v >= 65535.0 ? 65535 : static_cast<int>(v);
}

double Round(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

}  // namespace

int TQHueAngleCb(int x, int y) {
  // The analysis' hue angle runs from +Cr towards +Cb; with the axes exchanged it runs
  // from +Cb towards +Cr, quadrants and axes included.
  if (x == 0 && y == 0) return 0;
  return TQHueAngle(y, x);
}

const GamutCusps& TQGamutCusps_ForTable(int spaceWord) {
  if (spaceWord == 0) return TQGamutCusps_sRGB();
  if (spaceWord == 1) return TQGamutCusps_AdobeRGB();
  throw QORException(QORException::QOREX_UNEXPECTED);
}

const GamutCusps& TQGamutCusps_ForEngine(int colorSpace) {
  if (colorSpace == 0) return TQGamutCusps_sRGB();
  // Adobe RGB is 2 here but 1 in TQGamutCusps_ForTable.
  if (colorSpace == 2) return TQGamutCusps_AdobeRGB();
  throw QORException(QORException::QOREX_UNEXPECTED);
}

void TQGamutToneMap(const GamutCusps& tables, const int32_t* curve, double& Y, double& Cb,
                    double& Cr) {
  const double y1 = curve[Index(256.0 * Y)] / 256.0;
  if (Y > y1) {
    Y = y1;
    return;
  }
  const double h = std::sqrt(Cb * Cb + Cr * Cr);
  const int k = TQHueAngleCb(static_cast<int>(4.0 * Cb), static_cast<int>(4.0 * Cr));
  const double G = tables.chroma[k], V = tables.luma[k];

  // Straight lines from white and from black to the cusp: h = 50, G = 100 and V = 150 give l =
  // 202.5 and m = 75.
  const double l = 255.0 + (V - 255.0) * h / G;
  const double m = V * h / G;
  const double t = (curve[Index(Round(256.0 * l))] * (G - h) + 256.0 * l * h) / G / 256.0;
  const double u = (curve[Index(Round(256.0 * m))] * (G - h) + 256.0 * m * h) / G / 256.0;

  double r = 256.0 * Y;
  const double val = curve[Index(r + 0.5)];
  // 6400 is 25 luma levels in 8.8, the furthest r may lag behind the curve.
  if (val - r > 6400.0) r = val - 6400.0;
  double A = (val * (G - h) + r * h) / G / 256.0;

  const double v = std::min((l + m) / 2.0, u);
  const double w = std::min(l + (l - m) * 0.2, t);
  if (t - u > 0.001) {
    const double s = (A - u) / (t - u);
    A = (1.0 - s) * v + s * w;
  }
  const double yNew = std::clamp(A, 0.0, 255.0);

  const double vc = std::min(std::clamp(v, 0.0, 255.0), V);
  const double C = std::clamp(vc * G / V, 0.0, G);
  const double D = std::min(2.0 * h, C);
  double gain = 1.0;
  if (std::fabs(h - D) > 0.001) {
    const double E = (w - vc) / (h - D);
    const double F = vc - E * D;
    // Reads the chroma for luma A off the line through (D, vc) and (h, w).
    if (std::fabs(E) > 0.001 && h > 0.001) gain = std::max(1.0, (A - F) / E / h);
  }
  if (std::fabs(Y) > 0.001) gain = std::max(gain, 0.6 + 0.4 * yNew / Y);
  gain = std::max(gain, 1.0);

  Y = yNew;
  Cb *= gain;
  Cr *= gain;
}
