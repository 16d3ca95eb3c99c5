/*
 * Smooths the skin of faces in an RGB image whose samples hold an 8-bit value times 256. A runner
 * checks its arguments and starts, inside RunHandler, a loop over the faces. For each face the
 * code fits a colour model, grows a mask from seed pixels through neighbours that match the model,
 * and moves the masked pixels towards a blend of local mean and model colour. The model has to
 * come first, because the mask uses its size, centre and colour test. Output must already hold
 * input's pixels when a face is smoothed, since pixels of weight 0 are not written.
 */
#include "phototune/portrait/SmartSkin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>

#include "phototune/correction/HandlerGuard.h"
#include "phototune/image/StepArguments.h"
#include "phototune/redeye/RedEyeDetect.h"
#include "phototune/portrait/WindowSums.h"

namespace {

// 255 * 256, the largest sample: a full 8-bit value with a zero fraction.
constexpr int kTop = 65280;

[[noreturn]] void Fail(QORException::QOREx_t code) { throw QORException(code); }

// The window of rotated hues that count as skin, by saturation 0..255.
constexpr uint8_t kHueLow[256] = {
    81,  81,  82,  84,  84,  83,  83,  83,  85,  86,  85,  82,  85,  87,  88,  90,  91,  91,  90,  93,  92,  93,
    93,  94,  94,  95,  97,  98,  98,  97,  97,  98,  97,  97,  96,  96,  96,  96,  97,  98,  99,  101, 102, 103,
    103, 103, 104, 105, 105, 108, 109, 108, 110, 112, 114, 115, 117, 118, 119, 121, 122, 123, 125, 126, 127, 128,
    129, 130, 131, 132, 131, 132, 135, 136, 136, 136, 137, 138, 138, 139, 139, 140, 140, 141, 141, 141, 142, 142,
    143, 143, 143, 145, 145, 145, 145, 146, 147, 147, 147, 147, 148, 148, 148, 148, 149, 149, 149, 150, 149, 149,
    150, 150, 150, 150, 150, 151, 151, 151, 151, 152, 151, 151, 152, 152, 152, 152, 152, 152, 153, 153, 153, 154,
    154, 154, 155, 155, 155, 155, 155, 155, 156, 158, 159, 161, 162, 163, 164, 165, 166, 167, 168, 169, 171, 172,
    172, 173, 174, 175, 177, 178, 179, 178, 178, 178, 178, 179, 179, 179, 180, 180, 181, 181, 181, 180, 180, 181,
    181, 182, 182, 181, 182, 182, 182, 183, 182, 182, 181, 181, 182, 182, 182, 182, 182, 182, 182, 182, 182, 181,
    182, 181, 181, 181, 180, 180, 180, 180, 180, 180, 180, 179, 179, 178, 178, 177, 177, 177, 177, 177, 176, 176,
    175, 175, 174, 174, 174, 174, 173, 172, 172, 171, 171, 170, 170, 170, 170, 169, 169, 168, 169, 168, 168, 168,
    168, 168, 168, 168, 168, 168, 168, 168, 168, 169, 169, 169, 169, 169};
constexpr uint8_t kHueHigh[256] = {
    240, 240, 239, 240, 241, 241, 241, 242, 243, 244, 244, 247, 246, 247, 248, 248, 248, 249, 249, 249, 250, 250,
    250, 251, 251, 250, 250, 250, 249, 248, 248, 247, 246, 245, 245, 244, 243, 243, 242, 241, 241, 240, 239, 239,
    238, 238, 237, 237, 236, 236, 236, 235, 234, 234, 234, 233, 233, 233, 232, 232, 232, 231, 231, 231, 230, 230,
    230, 230, 229, 229, 228, 228, 228, 228, 228, 228, 228, 228, 228, 228, 228, 228, 228, 228, 228, 229, 228, 228,
    228, 228, 228, 229, 228, 229, 228, 228, 228, 229, 229, 229, 229, 229, 229, 229, 229, 229, 229, 229, 229, 230,
    230, 230, 230, 231, 231, 231, 231, 231, 231, 231, 231, 231, 231, 231, 231, 232, 232, 232, 232, 232, 232, 232,
    232, 232, 232, 232, 232, 232, 232, 232, 232, 232, 232, 232, 232, 232, 232, 231, 232, 232, 232, 232, 232, 232,
    232, 232, 232, 233, 233, 233, 233, 233, 233, 233, 233, 233, 233, 233, 233, 233, 233, 233, 234, 234, 233, 233,
    233, 233, 233, 233, 233, 233, 233, 233, 233, 233, 233, 233, 232, 232, 232, 232, 232, 232, 232, 232, 231, 231,
    231, 231, 231, 230, 230, 230, 230, 230, 230, 230, 229, 229, 229, 229, 229, 229, 229, 228, 228, 228, 228, 228,
    228, 227, 227, 227, 227, 227, 227, 227, 227, 227, 227, 227, 226, 226, 226, 226, 226, 227, 227, 227, 227, 226,
    226, 226, 226, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225};

// The higher the level, the smaller the divisor and the stronger the pull.
constexpr int kLevelDivisor[11] = {0, 900, 800, 700, 650, 600, 550, 500, 460, 420, 380};

// Hue turned by half a circle, so that reddish skin lies mid-scale.
int RotatedHue(int hue) { return hue < 180 ? hue + 180 : hue - 180; }

struct Colour {
  int r, g, b;
};
Colour ColourAt(const QORImageInstRGB48& img, int x, int y) {
  const uint16_t* p = img.RowPtr(y) + static_cast<size_t>(x) * 3;
  return {p[0] >> 8, p[1] >> 8, p[2] >> 8};
}

int Dist(const QORPoint& a, const QORPoint& b) { return static_cast<int>(QORPoint::Distance(a, b)); }

// The face's size: the longer of its top and left sides, at least 1.
int FaceSize(const QORQuadrangle& q) {
  const int top = Dist(q.p0, q.p1), left = Dist(q.p0, q.p2);
  // The result is never below 1, because the model divides by 25 times this size.
  if (top <= 0) return left > 0 ? left : 1;
  return std::max(top, left);
}

// The square of half-width c around the face's centre, clipped to the image.
struct Region {
  int x0, y0, x1, y1;  // x1, y1 exclusive
  Region(const QORImageInstRGB48& img, QORPoint c, int half)
      : x0(std::max(c.x - half, 0)),
        y0(std::max(c.y - half, 0)),
        x1(std::min(img.GetWidth(), c.x + half)),
        y1(std::min(img.GetHeight(), c.y + half)) {}
  int width() const { return std::max(x1 - x0, 0); }
  int height() const { return std::max(y1 - y0, 0); }
  bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  size_t Index(int x, int y) const { return static_cast<size_t>(y - y0) * width() + (x - x0); }
};

// The direction of (dx, dy) in the convention of the quadrangle's angle.
double Direction(int dx, int dy) {
  // The quotient dy / dx does not exist here. For (0, 0) the answer is -pi/2, which does not
  // matter to BuildMask: at the centre r is 0 and the weight is 255 in any direction.
  if (dx == 0) return dy > 0 ? M_PI / 2 : -M_PI / 2;
  const double t = std::atan(static_cast<double>(dy) / dx);
  if (dx > 0) return t;
  return dy > 0 ? t + M_PI : t - M_PI;
}

}  // namespace

bool TQSmartSkin_IsSkinColour(int r, int g, int b) {
  const QORHSV c = TQRGBToHSV(r, g, b);
  // (200, 150, 120) has hue 22, turned to 202. Reds on both sides of hue 0 become neighbours
  // around 180, so one low and one high bound per saturation are enough.
  const int h = RotatedHue(c.h);
  return c.v >= 56 && kHueLow[c.s] <= h && h <= kHueHigh[c.s];
}

QORSkinModel::QORSkinModel(const QORImageInstRGB48& image, const QORQuadrangle& quad) {
  m_c = FaceSize(quad);
  const QORPoint centre = quad.GetCenter();
  m_cx = centre.x, m_cy = centre.y;
  const int half = std::max(m_c / 2, 1);
  // Sums of the skin-coloured pixels of the left, right, top and bottom halves.
  int64_t sum[4][kQuantities] = {};
  int64_t count[4] = {};
  const Region square(image, centre, half);
  for (int y = square.y0; y < square.y1; ++y)
    for (int x = square.x0; x < square.x1; ++x) {
      const Colour p = ColourAt(image, x, y);
      if (!TQSmartSkin_IsSkinColour(p.r, p.g, p.b)) continue;
      const QORHSV hsv = TQRGBToHSV(p.r, p.g, p.b);
      const int q[kQuantities] = {p.r, p.g, p.b, RotatedHue(hsv.h), hsv.s, hsv.v};
      // Each pixel counts twice, once for left or right and once for top or bottom; the centre
      // column and row go to the right and bottom halves.
      for (const int side : {x < m_cx ? 0 : 1, y < m_cy ? 2 : 3}) {
        for (int k = 0; k < kQuantities; ++k) sum[side][k] += q[k];
        ++count[side];
      }
    }
  // P is a quarter of the face's size. A plane rises by the full difference of two halves within
  // P, twice the real slope, since the centres of the halves lie 2P apart; At() halves the sum of
  // both planes, which restores it. N sets the base so that at the face's centre the plane is
  // about midway between the two means.
  const int64_t P = std::max<int64_t>(m_c * 25 / 100, 1), N = (2 * static_cast<int64_t>(m_c) - P) / 2;
  for (int k = 0; k < kQuantities; ++k) {
    int64_t mean[4];
    // A half without skin pixels gets mean 0, which also avoids a division by zero.
    for (int s = 0; s < 4; ++s) mean[s] = count[s] ? sum[s][k] / count[s] : 0;
    m_dx[k] = mean[1] - mean[0];
    m_dy[k] = mean[3] - mean[2];
    m_bx[k] = mean[0] - m_dx[k] * N / P;
    m_by[k] = mean[2] - m_dy[k] * N / P;
  }
}

int QORSkinModel::At(Quantity q, int x, int y) const {
  const int64_t c25 = 25 * static_cast<int64_t>(m_c);
  // With size 100 and means left 100, right 120, top and bottom 110, the slopes are 20 and 0 and
  // the bases 100 - 20 * 87 / 25 = 31 and 110. At the centre v is 80 + 31 + 110 = 221 and the
  // result 110; 25 pixels to the right v is 241 and the result 120.
  const int64_t v = m_dy[q] * (y - m_cy + m_c) * 100 / c25 + m_dx[q] * (x - m_cx + m_c) * 100 / c25 + m_by[q] + m_bx[q];
  const int64_t half = v / 2;
  // The hue is wrapped into 0..359 because an extrapolated plane can leave the circle, even below
  // zero; the other quantities are clamped.
  if (q == kHue) return static_cast<int>((half % 360 + 360) % 360);
  return static_cast<int>(std::clamp<int64_t>(half, 0, 255));
}

bool QORSkinModel::IsSimilar(int r, int g, int b, int x, int y) const {
  if (!TQSmartSkin_IsSkinColour(r, g, b)) return false;
  const QORHSV c = TQRGBToHSV(r, g, b);
  return std::abs(RotatedHue(c.h) - At(kHue, x, y)) < 30 && std::abs(c.s - At(kSat, x, y)) < 60 &&
         std::abs(c.v - At(kVal, x, y)) < 90;
}

void TQSmartSkin_BuildMask(const QORImageInstRGB48& input, const QORQuadrangle& quad, const QORSkinModel& model,
                           QORImageY8& mask) {
  const int c = model.size();
  const QORPoint centre = model.centre();
  const Region region(input, centre, c);
  const int rw = region.width(), rh = region.height();
  if (rw == 0 || rh == 0) return;
  // During the growth 0 means not reached and 255 queued; a finished cell holds its weight, or 1
  // if it was reached but rejected.
  std::vector<uint8_t> L(static_cast<size_t>(rw) * rh, 0);

  // Seeds: the centre, the midpoints of the sides, and four points of the cheeks.
  const QORPoint c0 = quad.p0, c1 = quad.p1, c2 = quad.p2, c3 = quad.p3;
  const int ax = c2.x - c0.x, ay = c2.y - c0.y, bx = c1.x - c0.x, by = c1.y - c0.y;
  const QORPoint seeds[] = {
      centre,
      QORPoint((c0.x + c1.x) / 2, (c0.y + c1.y) / 2),
      QORPoint((c0.x + c2.x) / 2, (c0.y + c2.y) / 2),
      QORPoint((c1.x + c3.x) / 2, (c1.y + c3.y) / 2),
      QORPoint((c2.x + c3.x) / 2, (c2.y + c3.y) / 2),
      QORPoint(c0.x + ax * 3 / 8 + bx * 3 / 8, c0.y + ay * 3 / 8 + by * 3 / 8),
      QORPoint(c0.x + ax * 3 / 8 + bx * 2 / 8, c0.y + ay * 3 / 8 + by * 2 / 8),
      QORPoint(c1.x + ax * 3 / 8 - bx * 3 / 8, c1.y + ay * 3 / 8 - by * 3 / 8),
      QORPoint(c1.x + ax * 3 / 8 - bx * 2 / 8, c1.y + ay * 3 / 8 - by * 2 / 8),
  };
  std::vector<QORPoint> queue;
  try {
    queue.reserve(64);
    queue.insert(queue.end(), std::begin(seeds), std::end(seeds));
  } catch (const std::bad_alloc&) {
    Fail(QORException::QOREX_MEMORY);
  }

  // Half-axes of the bounding ellipse: 3/4 of the top side across and the full left side down, so
  // it reaches beyond the quadrangle on both axes.
  const double a = 0.75 * QORPoint::Distance(c0, c1), b = QORPoint::Distance(c0, c2), theta = quad.GetAngle();
  const double ct = std::cos(theta), st = std::sin(theta);
  // Walks by index because the queue grows inside the loop. p is a copy for the same reason:
  // push_back may move the elements.
  for (size_t head = 0; head < queue.size(); ++head) {
    const QORPoint p = queue[head];
    // A seed may lie outside the region of a skewed quadrangle: the mask has no cell for it.
    if (!region.Contains(p.x, p.y)) continue;
    const int dx = p.x - centre.x, dy = p.y - centre.y;
    const double r = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const double phi = Direction(dx, dy) - theta;
    const double sp = std::sin(phi), cp = std::cos(phi);
    // The ellipse point at parameter phi, turned by theta. The turn does not change its length, so
    // rho equals sqrt((a cos phi)^2 + (b sin phi)^2), the radius allowed for this direction.
    const double e1 = sp * b * ct + cp * a * st, e2 = cp * a * ct - sp * b * st;
    const double rho = std::sqrt(e1 * e1 + e2 * e2);
    uint8_t& here = L[region.Index(p.x, p.y)];
    // Full weight up to 0.8 rho, then a linear fall to 0 at rho. With rho 75 the fall starts at
    // 60, and r = 68 gives 255 - 17 * 8 = 119.
    const int w = r > rho ? 0 : r <= 0.8 * rho ? 255 : static_cast<int>(255 - 255 / (0.2 * rho) * (r - 0.8 * rho));
    if (w <= 0) {
      here = 1;
      continue;
    }
    const QORPoint next[4] = {{p.x - 1, p.y}, {p.x, p.y - 1}, {p.x + 1, p.y}, {p.x, p.y + 1}};
    for (const QORPoint& n : next) {
      if (!region.Contains(n.x, n.y) || L[region.Index(n.x, n.y)] != 0) continue;
      const Colour k = ColourAt(input, n.x, n.y);
      if (!model.IsSimilar(k.r, k.g, k.b, n.x, n.y)) continue;
      try {
        queue.push_back(n);
      } catch (const std::bad_alloc&) {
        Fail(QORException::QOREX_MEMORY);
      }
      // Marked when queued, not when taken out, so two neighbours cannot both queue the same
      // pixel.
      L[region.Index(n.x, n.y)] = 255;
    }
    const Colour k = ColourAt(input, p.x, p.y);
    // Queued neighbours have already passed this colour test within IsSimilar; it matters for the
    // seeds, which enter untested. A seed that is not skin still spreads to matching neighbours
    // but gets only 1 itself.
    here = static_cast<uint8_t>(TQSmartSkin_IsSkinColour(k.r, k.g, k.b) ? std::min(w, 255) : 1);
  }

  // A box mean over the local mask softens its edge; it reaches pixels left out only where
  // the mean is well inside the skin.
  std::vector<int64_t> integral(static_cast<size_t>(rw + 1) * (rh + 1), 0);
  for (int y = 0; y < rh; ++y) {
    int64_t line = 0;
    for (int x = 0; x < rw; ++x) {
      line += L[static_cast<size_t>(y) * rw + x];
      integral[static_cast<size_t>(y + 1) * (rw + 1) + x + 1] = integral[static_cast<size_t>(y) * (rw + 1) + x + 1] + line;
    }
  }
  const int W = std::max(static_cast<int>(QORPoint::Distance(c0, c1)) / 32, 1);
  for (int y = 0; y < rh; ++y) {
    const int ya = std::max(y - W, 0), yb = std::min(y + W + 1, rh);
    uint8_t* out = mask.RowPtr(region.y0 + y) + region.x0;
    for (int x = 0; x < rw; ++x) {
      const int xa = std::max(x - W, 0), xb = std::min(x + W + 1, rw);
      auto I = [&](int ix, int iy) { return integral[static_cast<size_t>(iy) * (rw + 1) + ix]; };
      const int64_t M = (I(xb, yb) - I(xa, yb) - I(xb, ya) + I(xa, ya)) / (static_cast<int64_t>(xb - xa) * (yb - ya));
      // Weights are only raised, so the mask must start at 0. A pixel the growth left out needs a
      // mean above 85, a third of 255: in a 3 x 3 window three full cells give 765 / 9 = 85 and do
      // not fill it, four give 113 and do.
      if (out[x] < M && (L[static_cast<size_t>(y) * rw + x] != 0 || M > 85)) out[x] = static_cast<uint8_t>(M);
    }
  }
}

void TQSmartSkin_SmoothFace(const QORImageInstRGB48& input, const QORQuadrangle& quad, int level,
                            QORImageInstRGB48& output) {
  // Checked before level is used as an index: entry 0 of kLevelDivisor is 0 and would become a
  // divisor.
  if (!phototune::StepAllows(phototune::Step::SmartSkin, 0, level)) Fail(QORException::QOREX_PARAMETER);
  QORImageY8 mask;
  mask.Create(input.GetWidth(), input.GetHeight());
  const QORSkinModel model(input, quad);
  TQSmartSkin_BuildMask(input, quad, model, mask);
  const Region region(input, model.centre(), model.size());
  if (region.width() == 0 || region.height() == 0) return;
  const int m = std::max(static_cast<int>(QORPoint::Distance(quad.p0, quad.p1)) / 48, 1);
  const double D = kLevelDivisor[level];
  // Rows leave the sums by being read again and subtracted, so input must stay unchanged during
  // the loop and output has to be a separate image.
  QORWindowSums sums(input, m, region.x0, region.x1);
  for (int y = region.y0; y < region.y1; ++y) {
    sums.MoveTo(y);
    const uint8_t* weights = mask.RowPtr(y);
    const uint16_t* src = input.RowPtr(y);
    uint16_t* dst = output.RowPtr(y);
    for (int x = region.x0; x < region.x1; ++x) {
      const int k = weights[x];
      if (k == 0) continue;
      const int64_t n = sums.Count(x);
      if (n <= 0) Fail(QORException::QOREX_DEGENERATE);
      const int64_t* s = sums.Sums(x);
      const int target[3] = {model.At(QORSkinModel::kR, x, y), model.At(QORSkinModel::kG, x, y),
                             model.At(QORSkinModel::kB, x, y)};
      for (int c = 0; c < 3; ++c) {
        const double old = src[x * 3 + c] / 256.0, mean = s[c] / 256.0 / n;
        // Even full weight moves a pixel only part of the way: 255 / 380 = 0.67 at level 10, 0.28
        // at level 1. With old 200, mean 180 and target 160 the blend is 173, and level 10 gives
        // 200 - 27 * 0.67, about 182.
        const double v = (old + ((0.65 * mean + 0.35 * target[c]) - old) * k / D) * 256;
        dst[x * 3 + c] = static_cast<uint16_t>(std::clamp(static_cast<int64_t>(v), int64_t{0}, int64_t{kTop}));
      }
    }
  }
}

void TQSmartSkin_ApplyFaces(QORImageInstRGB48& input, QORImageInstRGB48& output, const QORFaceArray& faces,
                            int level) {
  const int w = input.GetWidth(), h = input.GetHeight();
  if (w <= 0 || h <= 0 || !phototune::StepAllows(phototune::Step::SmartSkin, 0, level))
    Fail(QORException::QOREX_PARAMETER);
  if (faces.empty()) Fail(QORException::QOREX_NO_RESULT);
  TQConv_RAW8_8ToRAW8_8(&input, &output);
  for (const QORFacePosition& f : faces) {
    // An unusable face is passed over and does not end the run. A face counts as too small only
    // when both its width and its height are 1 or less.
    if (!TQQuadrangle_IsValid(&f, w, h, nullptr) || (f.GetWidth() <= 1 && f.GetHeight() <= 1)) continue;
    TQSmartSkin_SmoothFace(input, f, level, output);
    // Every face works on the result of the ones before it.
    if (faces.size() > 1) TQConv_RAW8_8ToRAW8_8(&output, &input);
  }
}

void TQSmartSkin_ApplyQuadrangle(QORImageInstRGB48& input, QORImageInstRGB48& output, const QORQuadrangle& quad,
                                 int level) {
  TQSmartSkin_ApplyFaces(input, output, QORFaceArray{QORFacePosition(quad)}, level);
}

void TQAutoSmartSkin_Run(QORImageInstRGB48* input, QORImageInstRGB48* output, const QORFaceArray* faces, int level) {
  // Thrown outside RunHandler, so these errors go straight to the caller.
  if (!input || !output || !faces || level > 10) Fail(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(*input, *output, [&] { TQSmartSkin_ApplyFaces(*input, *output, *faces, level); });
}

void TQManualSmartSkin_Run(QORImageInstRGB48* input, QORImageInstRGB48* output, const QORQuadrangle* quad, int level) {
  if (!input || !output || !quad || level > 10) Fail(QORException::QOREX_PARAMETER);
  // An invalid quadrangle is an error here, whereas ApplyFaces would pass over it silently and
  // leave a plain copy.
  if (!TQQuadrangle_IsValid(quad, input->GetWidth(), input->GetHeight(), nullptr)) Fail(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(*input, *output, [&] { TQSmartSkin_ApplyQuadrangle(*input, *output, *quad, level); });
}
