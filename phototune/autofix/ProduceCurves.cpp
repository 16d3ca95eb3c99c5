/*
 * Computes the tone curves and gains of a curve set from the picture's statistics. For the global
 * set, the levels choose black and white points, the nodes are expanded into curve1, curve1 is
 * stretched to the white output, and curve2 then pulls the blacks down; this order matters because
 * each step reads what the one before it stored. The local set instead gets a three-piece
 * brightening curve with rounded corners, scaled so that the key luma reaches its target. A set
 * that leaves no usable curve ends in an exception for the caller to handle.
 */
#include "phototune/autofix/ProduceCurves.h"

#include <algorithm>
#include <cmath>

#include "phototune/autofix/AutoFixHandlers.h"
#include "phototune/image/QORException.h"

namespace {

constexpr int kTop = QORAutoFixCurves::kCurveTop;

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double Round(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

[[noreturn]] void NoResult() { throw QORException(QORException::QOREX_NO_RESULT); }

// Weight of the output levels by scene class.
double ClassWeight(int sceneClass) {
  switch (sceneClass) {
    case 0: return 0.5;
    case 2: case 4: return 0.2;
    case 3: case 5: case 6: return 1.0;
    default: return 0.0;
  }
}

struct Point {
  double x, y;
};

// Rounds the corner (x, y) between an incoming piece of slope a and an outgoing piece of
// slope b by the circle that touches both at half the shorter piece's length.
void RoundCorner(int32_t* P, Point corner, double a, double b, double shorter, double lo, double hi,
                 double midLo, double midHi) {
  // Only a corner where the slope drops by more than 0.1 is rounded; otherwise the entries already
  // in P stay as they are.
  if (!(a > b + 0.1) || a < 0.001 || b < 0.001 || std::fabs(a - b) < 0.001) return;
  const double D = shorter / 2.0;
  const double na = std::sqrt(a * a + 1.0), nb = std::sqrt(b * b + 1.0);
  // D is measured along the line, not along x: with a = 0.75 and D = 5, t1 lies 4 to the left of
  // the corner and 3 below it.
  const Point t1{corner.x - D / na, corner.y - a * D / na};
  const Point t2{corner.x + D / nb, corner.y + b * D / nb};
  // The touching points must stay on their own pieces, or the arc would overwrite entries beyond
  // the neighbouring corner.
  if (!(lo <= t1.x && t1.x <= midLo && midHi <= t2.x && t2.x <= hi)) return;
  // The centre lies on the normal to the outgoing piece at t2, and q is chosen so that it also
  // lies on the normal to the incoming piece at t1. As b < a, q is negative for a rising corner
  // and the centre is below the curve, which is why the upper half of the circle is used below.
  const double q = (t2.x - t1.x + a * (t2.y - t1.y)) / (b - a);
  const Point c{t2.x - q * b, t2.y + q};
  const double rho2 = (c.x - t1.x) * (c.x - t1.x) + (c.y - t1.y) * (c.y - t1.y);
  for (int k = static_cast<int>(t1.x) + 1; k < static_cast<int>(t2.x); ++k) {
    if (k < 0 || k > 255) continue;
    const double dx = k - c.x;
    P[k] = static_cast<int32_t>(Round((c.y + std::sqrt(std::max(0.0, rho2 - dx * dx))) * 256.0));
  }
}

}  // namespace

// With Y = 100 the face target is 130, so s = 50 gives 115.
int TQFaceTargetLuma_Blend(double Y, int s) {
  return static_cast<int>(Round(Y + (TQFaceTargetLuma(Y) - Y) * s / 100.0));
}

int TQAutoFix_BrightestHighlight(const QORAutoFixState& state) {
  const QORAutoFixAnalysis& an = state.analysis;
  int best = 0;
  for (int i = 0; i < std::clamp<int>(an.faceCount, 0, QORAutoFixAnalysis::kMaxFaces); ++i)
    best = std::max<int>(best, an.faces[i].lumaMax);
  // Cell 0 is the whole picture, so the 36 regions start at index 1 while cellClass starts at 0. A
  // portrait cell counts with its absolute highest luma as well as its highlight luma.
  for (int c = 0; c < 36; ++c) {
    const QORAutoFixCell& cell = an.cells[1 + c];
    if (state.decision.cellClass[c] == kScenePortrait)
      best = std::max<int>(best, cell.ycc[QORAutoFixCell::Y].highest);
    best = std::max<int>(best, cell.extremes[QORAutoFixCell::HighlightLuma]);
  }
  return best;
}

void TQAutoFix_Levels(const QORAutoFixState& state, QORAutoFixCurves& set) {
  const QORAutoFixCell& whole = state.analysis.cells[0];
  const int b = whole.ycc[QORAutoFixCell::Y].highest;
  const int d = whole.ycc[QORAutoFixCell::Y].lowest;
  const int e0 = whole.extremes[QORAutoFixCell::ShadowLuma];
  const int a0 = TQAutoFix_BrightestHighlight(state);

  const int ba = b - a0;
  // The white input follows the brightest highlight when it is within 20 levels of the absolute
  // maximum, and the maximum itself when the gap exceeds 70. With b = 250 and a0 = 205 the gap of
  // 45 is halfway, which gives 228. The black input below blends the same way between gaps of 20
  // and 50.
  const double c = ba < 20 ? 1.0 : ba > 70 ? 0.0 : 1.0 - (ba - 20) * 0.02;
  const int a = static_cast<int>((1.0 - c) * b + c * a0 + 0.5);
  const int ed = e0 - d;
  const double f = ed < 20 ? 1.0 : ed > 50 ? 0.0 : 1.0 - (ed - 20) / 30.0;
  const int e = static_cast<int>((1.0 - f) * d + f * e0 + 0.5);

  const int m = TQAutoFix_MaxCellChroma(&state.decision);
  const int h = m < 50 ? 100 : m > 120 ? 0 : 100 + (50 - m) * 100 / 70;
  // Strong colour holds back the white lift. With a = 200, m = 50 aims for 250, m = 85 for 225,
  // and m above 120 leaves white at 200.
  const int o = std::max(a, 250 + (100 - h) * (a - 250) / 100);
  const int r = std::min(e, 5);

  double t = ClassWeight(state.sceneClass);
  if (state.sceneClass != kSceneDark && state.analysis.faceCount > 0) {
    const int s = state.analysis.largestFaceSize;
    // With a face in the picture its size takes over: below 5 the levels move in full whatever the
    // class weight, and above 50 not at all. A fired flash also stops the move.
    t = s > 50 ? 0.0 : s < 5 ? 1.0 : t * (1.0 - (s - 5) / 45.0);
    if (state.flashFired == 1) t = 0.0;
  }

  const int r1 = e + static_cast<int>((r - e) * t);
  int o1 = a + static_cast<int>((o - a) * t);
  const int v = std::min((a - e) / 2, 100);
  // Between 20 and 100 the black move is damped a second time by t. With e = 60 and t = 0.5, r1 is
  // 33 and w is 0.25, so the black output only drops to 54.
  const double w = e > 100 ? 0.0 : e < 20 ? 1.0 : (1.0 - (e - 20) * 0.0125) * t;
  const int r2 = e - static_cast<int>((e - r1) * w);
  if (o1 - a > v) o1 = a + v;

  set.whiteInput = a;
  set.blackInput = e;
  set.blackOutput = std::clamp(r2, 0, 255);
  set.whiteOutput = std::clamp(o1, 0, 255);
  if (set.blackOutput >= set.whiteOutput) NoResult();
}

void TQAutoFix_ExpandNodes(QORAutoFixCurves& set) {
  // Dividing by 255 makes the last entry of a segment equal the next node, which the following
  // segment starts with again, so the pieces join without a step.
  for (int i = 0; i < 255; ++i)
    for (int c = 0; c < 256; ++c)
      set.curve1[256 * i + c] = static_cast<int32_t>(
          ((255.0 - c) * set.nodes[i] + c * static_cast<double>(set.nodes[i + 1])) / 255.0 + 0.5);
  for (int i = 65280; i < QORAutoFixCurves::kCurveSize; ++i) set.curve1[i] = set.nodes[255];
}

void TQAutoFix_StretchToWhite(QORAutoFixCurves& set) {
  // A white input of 0 leaves no range to stretch (the levels refuse it before this).
  if (set.whiteInput <= 0) NoResult();
  // The copy is needed because entries are read at other positions than they are written. With
  // white input 200 and output 250, entry 51200 takes the value of entry 64000.
  const std::vector<int32_t> before = set.curve1;
  const double scale = static_cast<double>(set.whiteOutput) / set.whiteInput;
  for (int i = 0; i < QORAutoFixCurves::kCurveSize; ++i)
    set.curve1[i] = before[static_cast<int>(std::clamp(i * scale, 0.0, double(kTop)))];
}

void TQAutoFix_ShadowLine(QORAutoFixCurves& set, int from, int to) {
  const int at = std::clamp(from, 0, 255) * 256;
  // No line through (65280, 65280) reaches a curve that is already at the top at `from`
  // (a division by zero); curve2 then stays the identity.
  if (at == kTop || set.curve1[at] >= kTop) return;
  // The line keeps the top fixed. If curve1 holds 5120 at the input level and the output level is
  // 5, the slope is 64000 / 60160, so 5120 maps to 1280 and the darkest entries clamp to 0.
  const double s = (kTop - to * 256.0) / (kTop - static_cast<double>(set.curve1[at]));
  for (int i = 0; i < QORAutoFixCurves::kCurveSize; ++i)
    set.curve2[i] = static_cast<int32_t>(std::clamp(i * s + (1.0 - s) * kTop, 0.0, double(kTop)) + 0.5);
}

void TQAutoFix_SaturationGain(const QORAutoFixState& state, QORAutoFixCurves& set) {
  const double c = state.analysis.cells[0].chroma[QORAutoFixCell::Magnitude].mean;
  const int h = static_cast<int>(1.58775 * c + 0.5);
  const int m = TQAutoFix_MaxCellChroma(&state.decision);
  const int cls = state.sceneClass;
  const bool flash = state.flashFired == 1;

  double g = (cls >= 2 && cls <= 5) ? 1.3 : 1.0;
  const bool mild = cls == 0 || cls == 1 || ((cls == 2 || cls == 4) && flash) ||
                    ((cls == 3 || cls == 5) && state.exposureTime >= 1 && flash);
  if (mild) {
    g = h < 20 ? 1.1 : h < 30 ? 1.05 : 1.0;
  } else if (cls >= 2 && cls <= 5 && g > 1.0) {
    // Both branches meet at h = 60: for g = 1.3 the gain falls from 1.3 at h = 0 to 1.1 there and
    // stays at 1.1 above it.
    g = h > 60 ? 1.0 + (g - 1.0) / 3.0 : 1.0 + (90 - h) * (g - 1.0) / 90.0;
  }
  if (state.analysis.faceCount > 0 && g > 1.1) g = 1.1;
  // Keeps the most colourful cell at a chroma of 80 or less unless it is already beyond that. For
  // m = 70 and g = 1.3 the gain becomes 80 / 70, about 1.14.
  if (m * g > 80.0) g = std::max(1.0, 80.0 / m);
  set.saturationGain = g;
}

void TQAutoFix_BuildLocalCurve(int strength, QORAutoFixCurves& set) {
  const int c = static_cast<int>(set.keyLumaAfterTone);
  const int d = static_cast<int>(Round(c + (TQFaceTargetLuma(c) - c) * strength / 100.0));
  set.targetLuma = d;

  double f = 1.59;
  // A slope of 1.59 would put level 16 below the straight line from black to (c, d). The slope
  // then becomes d / c, but at least 1: c = 100 and d = 130 give 1.3.
  if (c > 16 && d * 16.0 / c > Round((16 - c) * 1.59 + d))
    f = std::max(1.0, (d - 16.0 * d / c) / (c - 16));

  int32_t P[256] = {};
  int kneeX = 150;
  double g = 150.0;
  bool crossed = false;
  for (int i = 16; i < 256; ++i) {
    const double v = Round(((i - c) * f + d) * 256.0);
    // The middle piece ends at the last input whose output is not above 150. In the example of c =
    // 100, d = 130 and slope 1.3 that is input 115, at 149.5.
    if (v > 38400.0) {
      crossed = true;
      kneeX = std::max(16, i - 1);
      g = (kneeX - c) * f + d;
      break;
    }
    P[i] = static_cast<int32_t>(v);
  }
  const double h = crossed ? P[16] / 256.0 : 16.0;

  // 0.72 is kept when it reaches the top by itself; otherwise the slope is raised to end at 255.
  // From (115, 149.5) it would reach only 250, so the slope becomes 105.5 / 140, about 0.754.
  const double slope =
      (Round(g + 0.72 * (255 - kneeX)) > 254.0 || kneeX > 254) ? 0.72 : (255.0 - g) / (255 - kneeX);
  int clipAt = 255;
  bool clipped = false;
  for (int j = kneeX + 1; j < 256; ++j) {
    const double v = Round((j * slope + g - kneeX * slope) * 256.0);
    if (clipped || v > kTop) {
      if (!clipped) clipAt = j - 1;
      clipped = true;
      P[j] = kTop;
    } else {
      P[j] = static_cast<int32_t>(v);
    }
  }
  for (int k = 0; k <= 16; ++k) P[k] = static_cast<int32_t>(Round(k * h / 16.0 * 256.0));

  const double shadowLen = std::hypot(16.0, h);
  const double midLen = std::hypot(kneeX - 16.0, g - h);
  const double highLen = std::hypot(double(clipAt - kneeX), 255.0 - g);
  // The corners come after all three pieces, since they overwrite entries on both sides of a knee.
  RoundCorner(P, {16.0, h}, h / 16.0, f, std::min(shadowLen, midLen), 0.0, kneeX, 16.0, 16.0);
  RoundCorner(P, {double(kneeX), g}, f, slope, std::min(midLen, highLen), 16.0, clipAt, kneeX, kneeX);

  const int atKey = P[std::clamp(c, 0, 255)] >> 8, at150 = P[150] >> 8;
  const double k0 = std::floor(set.keyLuma) / 255.0;
  if (atKey == 0 || at150 == 0 || k0 >= 1.0) NoResult();
  // Solves c * k0 + X * (1 - k0) = target for the curve value X at the key. With c = 100, k0 = 0.4
  // and a target of 130, X is 150; if atKey is 125, F is 1.2. The second bound keeps the curve at
  // input 150 from passing 255.
  const double F = std::min((std::floor(set.targetLuma) - c * k0) / (1.0 - k0) / atKey, 255.0 / at150);
  for (int i = 0; i < 256; ++i) P[i] = static_cast<int32_t>(std::clamp(Round(P[i] * F), 0.0, double(kTop)));

  int32_t Q[1024];
  // Four steps per level and then 64 entries per step make 256 entries per level, so curve1[256 *
  // i] is P[i]. The tails hold the last value because there is no next point to interpolate
  // towards.
  for (int i = 0; i < 255; ++i)
    for (int j = 0; j < 4; ++j)
      Q[4 * i + j] = static_cast<int32_t>(Round(P[i] + (P[i + 1] - P[i]) * j / 4.0));
  for (int i = 1020; i < 1024; ++i) Q[i] = P[255];
  for (int q = 0; q < 1023; ++q)
    for (int j = 0; j < 64; ++j)
      set.curve1[64 * q + j] = static_cast<int32_t>(Q[q] + (Q[q + 1] - Q[q]) * j / 64.0);
  for (int i = 65472; i < QORAutoFixCurves::kCurveSize; ++i) set.curve1[i] = Q[1023];

  // The identity has to be written first, because TQAutoFix_ShadowLine may return without touching
  // curve2. The line then brings the global black output back to its own level after the lift.
  for (int i = 0; i < QORAutoFixCurves::kCurveSize; ++i) set.curve2[i] = std::min(i, kTop);
  TQAutoFix_ShadowLine(set, set.blackOutputLevel, set.blackOutputLevel);
}
