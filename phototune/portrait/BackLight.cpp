/*
 * Brightens a dark subject in three stages. Sensing turns the faces or the marked region into
 * inner quadrangles and measures their mean luminance and the picture's. Producing derives a
 * target from those means and the level, then fills a tone table with a curve through subject mean
 * and target, or with the identity where no curve results. Applying looks up each pixel's
 * luminance in that table and rebuilds its colour. The stages share only the two means and the
 * table, so they must run in this order.
 */
#include "phototune/portrait/BackLight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "phototune/correction/HandlerGuard.h"
#include "phototune/image/StepArguments.h"

namespace {

// 255 * 256, the upper limit of samples and table entries here.
constexpr int kTop = 65280;

[[noreturn]] void Fail(QORException::QOREx_t code) { throw QORException(code); }

uint16_t Clamp(double v) {
  if (!(v > 0)) return 0;  // NaN as well
  return static_cast<uint16_t>(v >= kTop ? kTop : static_cast<int>(v));
}

// Entries above 65280 stay flat at 65280.
void Identity(QORToneTable& table) {
  if (!table.IsAllocated()) table.Allocate();
  uint16_t* e = table.Entries();
  for (int i = 0; i < QORToneTable::kEntries; ++i) e[i] = static_cast<uint16_t>(std::min(i, kTop));
}

QORPoint Plus(QORPoint a, QORPoint b) { return QORPoint(a.x + b.x, a.y + b.y); }
QORPoint Minus(QORPoint a, QORPoint b) { return QORPoint(a.x - b.x, a.y - b.y); }
QORPoint Div(QORPoint a, int n) { return QORPoint(a.x / n, a.y / n); }

// Corner order is top left, top right, bottom left, bottom right; the scan below takes p0-p2 as
// the left edge and p1-p3 as the right.
QORQuadrangle Quad(QORPoint p0, QORPoint p1, QORPoint p2, QORPoint p3) {
  QORQuadrangle q;
  q.p0 = p0, q.p1 = p1, q.p2 = p2, q.p3 = p3;
  return q;
}

// A line's value at t between (t0, v0) and (t1, v1), integer division towards zero; the
// fallback where the line is degenerate.
int64_t Edge(int64_t t, int64_t t0, int64_t v0, int64_t t1, int64_t v1, int64_t fallback) {
  return t1 == t0 ? fallback : v0 + (t - t0) * (v1 - v0) / (t1 - t0);
}

// A sensing step that finds nothing leaves both means unmeasured; bad input goes on.
template <class F>
void Sensed(int* imageMean, int* subjectMean, F&& body) {
  try {
    body();
  } catch (const QORException& e) {
    // The picture's mean may already be stored when a quadrangle fails, so both are reset
    // together.
    if (!e.canRecoveryException()) throw;
    *imageMean = *subjectMean = -1;
  }
}

}  // namespace

int TQBackLight_MeanLuminance(QORImageInstRGB48& image, const QORQuadrangle& quad) {
  const int w = image.GetWidth(), h = image.GetHeight();
  QORQuadrangle q;
  if (!TQQuadrangle_IsValid(&quad, w, h, &q)) Fail(QORException::QOREX_NO_RESULT);
  const QORPoint P0 = q.p0, P1 = q.p1, P2 = q.p2, P3 = q.p3;
  double sum = 0;
  int64_t count = 0;
  const int yEnd = std::max(P2.y, P3.y);
  // Rows and columns are half-open. For the diamond P0 (50,0), P1 (100,50), P2 (0,50), P3
  // (50,100), row 25 starts at x = 25 on the left edge; the right edge, extended upwards, gives
  // 125, and it is the top edge test that ends the row at 75.
  for (int y = std::max(std::min(P0.y, P1.y), 0); y < yEnd && y < h; ++y) {
    const int64_t xl = Edge(y, P0.y, P0.x, P2.y, P2.x, std::min(P0.x, P2.x));
    const int64_t xr = Edge(y, P1.y, P1.x, P3.y, P3.x, std::max(P1.x, P3.x));
    const uint16_t* row = image.RowPtr(y);
    for (int64_t x = std::max<int64_t>(xl, 0); x < std::min<int64_t>(xr, w); ++x) {
      const int64_t yt = std::max<int64_t>(Edge(x, P0.x, P0.y, P1.x, P1.y, std::min(P0.y, P1.y)), 0);
      const int64_t yb = Edge(x, P2.x, P2.y, P3.x, P3.y, std::max(P2.y, P3.y));
      if (yt <= y && y < std::min<int64_t>(yb, h)) {
        sum += TQBackLight_Luminance(row + x * 3) / 65280.0;
        ++count;
      }
    }
  }
  if (count == 0) Fail(QORException::QOREX_NO_RESULT);
  return static_cast<int>(sum / count * 65280);
}

void TQBackLight_Measure(QORImageInstRGB48& image, const std::vector<QORQuadrangle>& quads, int& imageMean,
                         int& subjectMean) {
  const int w = image.GetWidth(), h = image.GetHeight();
  if (!image.GetImagePtr() || w <= 0 || h <= 0) Fail(QORException::QOREX_PARAMETER);
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    const uint16_t* row = image.RowPtr(y);
    double line = 0;
    for (int x = 0; x < w; ++x) line += TQBackLight_Luminance(row + x * 3) / 65280.0;
    sum += line;
  }
  imageMean = static_cast<int>(sum / (static_cast<double>(w) * h) * 65280);
  if (quads.empty()) {
    subjectMean = imageMean;
    return;
  }
  double subject = 0;
  // Each quadrangle has equal weight whatever its size, and one that holds no pixel fails the
  // whole measurement.
  for (const QORQuadrangle& q : quads) subject += TQBackLight_MeanLuminance(image, q) / 65280.0;
  subjectMean = static_cast<int>(subject / quads.size() * 65280);
}

void TQAutoBackLight_Sense(const QORFaceArray* faces, QORImageInstRGB48* image, int* imageMean, int* subjectMean) {
  if (!faces || !image || !imageMean || !subjectMean) Fail(QORException::QOREX_PARAMETER);
  Sensed(imageMean, subjectMean, [&] {
    if (faces->empty()) Fail(QORException::QOREX_NO_RESULT);
    // Faces that do not fit the image are dropped here, since a single invalid quadrangle would
    // make the measurement fail for the others too.
    std::vector<QORQuadrangle> inner;
    for (const QORFacePosition& f : *faces) {
      if (!TQQuadrangle_IsValid(&f, image->GetWidth(), image->GetHeight(), nullptr)) continue;
      // For an upright face box, the diamond through the midpoints of its sides.
      const QORPoint u = Div(Minus(f.p1, f.p0), 2), v = Div(Minus(f.p3, f.p1), 2);
      // A box from (0,0) to (100,100) has u = (50,0) and v = (0,50), which gives (50,0), (100,50),
      // (0,50) and (50,100).
      inner.push_back(Quad(Plus(f.p0, u), Plus(f.p1, v), Plus(f.p0, v), Minus(f.p3, u)));
    }
    if (inner.empty()) Fail(QORException::QOREX_NO_RESULT);
    TQBackLight_Measure(*image, inner, *imageMean, *subjectMean);
  });
}

void TQManualBackLight_Sense(const QORQuadrangle* quad, QORImageInstRGB48* image, int* imageMean, int* subjectMean) {
  if (!quad || !image || !imageMean || !subjectMean) Fail(QORException::QOREX_PARAMETER);
  // Tested outside Sensed, so a region that is too small reaches the caller as an error and leaves
  // the means untouched.
  if (quad->GetWidth() < 2 || quad->GetHeight() < 2) Fail(QORException::QOREX_PARAMETER);
  Sensed(imageMean, subjectMean, [&] {
    const QORQuadrangle& q = *quad;
    // A quarter of each side comes off all round: a box from 0 to 100 is measured from 25 to 75.
    const QORPoint u = Div(Minus(q.p1, q.p0), 4), v = Div(Minus(q.p3, q.p1), 4);
    const std::vector<QORQuadrangle> inner{
        Quad(Plus(Plus(q.p0, u), v), Plus(Minus(q.p1, u), v), Minus(Plus(q.p2, u), v), Minus(Minus(q.p3, u), v))};
    TQBackLight_Measure(*image, inner, *imageMean, *subjectMean);
  });
}

int TQBackLight_Target(int f, int m, int level) {
  // Unmeasured means of -1 stop here, which makes the producer fall back to the identity.
  if (f < 0 || f > kTop || m < 0 || m > kTop) Fail(QORException::QOREX_NO_RESULT);
  // Darker pictures get a stronger lift: e falls from 1.3 to about 1.0 as m goes from 5120 to
  // 46080.
  double e = m < 5120 ? 1.3 : m < 46080 ? 1.338 - m * 0.3 / 40960 : 1.0;
  // h falls as the subject gets brighter, with the pieces nearly meeting at their limits: about
  // 51200 at 7680, 37100 at 15360 and 28160 at 33280. Beyond that h stays put and e fades to 1.
  double h = 28160;
  if (f < 7680)
    h = 51200;
  else if (f < 15360)
    h = 65280 - 1.83 * f;
  else if (f < 33280)
    h = 44800 - 0.5 * f;
  else if (f < 48640)
    e = (e - 1) * (48640 - f) / 15360 + 1;
  else
    e = 1.0;
  // The level weighs the lift by 0.4 at level 1, 1.0 at 5 and 1.75 at 10. With f = 12800, m =
  // 25600 and level 5, e is 1.1505 and h is 41856, so the target is 48155 * 12800 / 25600 + 128 =
  // 24205.
  const double target = ((h * e - 25600) * (0.15 * level + 0.25) + 25600) * f / 25600 + 128;
  // Taken as its low 16 bits: a target past 65535 wraps below the subject mean, which then
  // counts as a subject bright enough already.
  const int t = static_cast<int>(static_cast<int64_t>(target) & 0xFFFF);
  if (t < f) Fail(QORException::QOREX_NO_RESULT);
  return t;
}

void TQBackLight_Produce(int f, int m, QORToneTable* table, int level) {
  if (!table || !phototune::StepAllows(phototune::Step::BackLight, 0, level)) Fail(QORException::QOREX_PARAMETER);
  try {
    const int t = TQBackLight_Target(f, m, level);
    // BuildCurve refuses a table that is not allocated.
    table->Allocate();
    TQBackLight_BuildCurve(f, t, table);
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
    // Overwrites whatever a curve that failed halfway has left in the table.
    Identity(*table);
  }
}

// The arc's centre is where the normals at the two tangent points (x0, y0) and (x1, y1) cross. The
// upper half of the circle is drawn, which suits a bend from a steeper line to a flatter one;
// callers test for that first.
void TQCurve_RoundCorner(uint16_t* table, double c, double d, double a, double b, double r) {
  const double na = std::sqrt(a * a + 1), nb = std::sqrt(b * b + 1);
  const double x0 = c - r / na, y0 = d - a * r / na, x1 = c + r / nb, y1 = d + b * r / nb;
  // Both cases would divide by almost zero below: a flat first line has a vertical normal, and
  // parallel lines have no crossing normals.
  if (std::fabs(a) < 0.0001 || (b > 0 && std::fabs(a - b) < 0.0001)) Fail(QORException::QOREX_NO_RESULT);
  const double xc = b <= 0 ? c + r : a * b / (a - b) * (x1 / b + y1 - x0 / a - y0);
  const double yc = y0 - (xc - x0) / a;
  const double R2 = (xc - x0) * (xc - x0) + (yc - y0) * (yc - y0);
  // A corner too near either end of the range stays sharp.
  if (x0 < 0 || x0 > kTop || x1 < 0 || x1 > kTop) return;
  for (int j = static_cast<int>(x0 + 128); j < static_cast<int>(x1 + 128); ++j) {
    // Past the circle's side the arc has no height: its centre line.
    const double under = std::max(R2 - (j - xc) * (j - xc), 0.0);
    table[j] = Clamp(std::sqrt(under) + yc + 128);
  }
}

void TQBackLight_BuildCurve(int f, int t, QORToneTable* table) {
  if (!table || !table->IsAllocated() || t == 0) Fail(QORException::QOREX_NO_RESULT);
  // A black subject gives no curve through it (its logarithm and slope are infinite).
  if (f <= 0) Fail(QORException::QOREX_NO_RESULT);
  constexpr int n = QORToneTable::kEntries;
  uint16_t* out = table->Entries();
  // The upper bend lies 7680 above the subject mean, or at the mean itself when that would reach
  // the top.
  const int k = f + 7680 >= kTop ? f : f + 7680;
  if (f < 11520) {
    const double g = std::log(t / 65280.0), q = std::log(f / 65280.0);
    if (std::fabs(g) < 0.0001 || std::fabs(q) < 0.0001) Fail(QORException::QOREX_NO_RESULT);
    // This exponent takes the power curve through (f, t): for f at 0.1 and t at 0.2 of the range
    // it is 0.699.
    const double gamma = g / q;
    std::vector<uint16_t> A(n), B(n);
    for (int j = 0; j < n; ++j) A[j] = Clamp(std::pow(j / 65280.0, gamma) * 65280 + 128);
    const double s1 = static_cast<double>(t) / f;
    for (int j = 0; j <= k; ++j) B[j] = Clamp(j * s1 + 128);
    // The second line runs from the bend at k to (65280, 65280).
    const double s2 = static_cast<double>(kTop - B[k]) / (kTop - k);
    for (int j = k + 1; j < n; ++j) B[j] = Clamp(j * s2 + (1 - s2) * 65280 + 128);
    // The arc starts less than 7680 before k, hence above f, so rounding does not move the line at
    // the subject mean.
    if (s1 > s2 + 0.01)
      TQCurve_RoundCorner(B.data(), k, B[k], s1, s2, std::min(7680.0, std::sqrt(double(k) * k + double(B[k]) * B[k])));
    // Both curves pass through the same point at f, so the weights can change there without a
    // jump: half each below, three quarters power curve from there on.
    for (int j = 0; j < n; ++j)
      out[j] = j < f ? Clamp((A[j] + B[j]) * 0.5 + 128) : Clamp((3.0 * A[j] + B[j]) * 0.25 + 128);
    return;
  }
  // Brighter subjects get three lines: from black to p, through (f, t) up to k, and on to the top.
  // As f is at least 11520 here, p is at least 3840 and can be a divisor.
  const int p = f - 7680;
  double s = 1.3;
  // The middle slope drops from 1.3 to 1.0 if it would leave the last line flatter than 0.6. For f
  // = 12800 and t = 24205 that line has slope 0.69, so 1.3 stays.
  if (k != kTop && (65280 - ((k - f) * 1.3 + t)) / (65280 - k) < 0.6) s = 1.0;
  // Nor may the middle line start below the identity at p.
  if (p > t - 7680 * s) s = 1.0;
  double s0 = (t - 7680 * s) / p;
  // A middle line steeper than the first would bend the curve upwards. With slope 1.0 and t >= f,
  // the first slope is at least 1.0 again.
  if (s > s0) {
    s = 1.0;
    s0 = (t - 7680 * s) / p;
  }
  for (int j = 0; j <= p; ++j) out[j] = Clamp(j * s0 + 128);
  for (int j = p + 1; j <= k; ++j) out[j] = Clamp(j * s + (t - f * s) + 128);
  double s3 = 0;
  if (k < kTop) {
    s3 = static_cast<double>(kTop - out[k]) / (kTop - k);
    for (int j = k + 1; j < n; ++j) out[j] = Clamp(j * s3 + (1 - s3) * 65280 + 128);
  } else {
    // Reached only for f = 65280, where no room is left for a third line.
    std::fill(out + k + 1, out + n, static_cast<uint16_t>(kTop));
  }
  double r1 = 7680;
  if (s0 > s + 0.01 && out[p] < kTop) {
    // Limited to the length of the first line, so that the arc does not start left of black.
    r1 = std::min(7680.0, std::sqrt(double(p) * p + double(out[p]) * out[p]));
    TQCurve_RoundCorner(out, p, out[p], s0, s, r1);
  }
  if (s > s3 + 0.01 && out[k] < kTop) {
    const double dk = kTop - k, tk = out[kTop - k];
    TQCurve_RoundCorner(out, k, out[k], s, s3, std::min(r1, std::sqrt(dk * dk + tk * tk)));
  }
}

void TQBackLight_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, const QORToneTable& table) {
  phototune::correction::RunHandler(input, output, [&] {
    const uint16_t* map = table.Entries();
    if (!map) Fail(QORException::QOREX_NO_RESULT);
    const int w = input.GetWidth();
    for (int y = 0; y < input.GetHeight(); ++y) {
      const uint16_t* s = input.RowPtr(y);
      uint16_t* d = output.RowPtr(y);
      for (int x = 0; x < w; ++x, s += 3, d += 3) {
        const double R = s[0], G = s[1], B = s[2];
        const int Y = TQBackLight_Luminance(s);
        // Black has no gain to compute, as the division below would be by zero.
        if (Y == 0) {
          d[0] = d[1] = d[2] = 0;
          continue;
        }
        const double o = map[Y];
        // Doubled luminance scales colour by 1.4, not 2.
        const double r = o / Y * 0.4 + 0.6;
        // Chroma is signed around 0 here, without the usual offset of 128.
        const double cr = std::trunc(std::trunc(0.5 * R - 0.4187 * G - 0.0813 * B) * r + 0.5);
        const double cb = std::trunc(std::trunc(0.5 * B - (0.1687 * R + 0.3312 * G)) * r + 0.5);
        // The inverse conversion uses the mapped luminance o in place of Y; Clamp then cuts
        // colours that leave the range.
        d[0] = Clamp(std::trunc(o + 1.401978 * cr));
        d[1] = Clamp(std::trunc(o - 0.34412 * cb - 0.71411 * cr));
        d[2] = Clamp(std::trunc(o + 1.771973 * cb));
      }
    }
  });
}
