/*
 * Sharpens faces, or one marked region, through a soft elliptical mask. Either producer fills the
 * shared data with a mask, its place in the image, a radius and a gain, and marks it unusable when
 * there is nothing to sharpen. The apply step refuses such data; otherwise it copies the picture
 * and, under the mask, pushes each sample away from the mean of its surroundings. How far depends
 * on the mask weight and on the local contrast.
 */
#include "phototune/portrait/FaceSharpness.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "phototune/correction/HandlerGuard.h"
#include "phototune/image/StepArguments.h"
#include "phototune/portrait/WindowSums.h"

namespace {

constexpr int kTop = 65280;

[[noreturn]] void Fail(QORException::QOREx_t code) { throw QORException(code); }

// Half the rounded length of a side.
int HalfSide(const QORPoint& a, const QORPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  // Sides of 30 and 40 give a length of 50 and a result of 25. The 0.5 keeps an exact length from
  // being truncated to the number below.
  return static_cast<int>(std::sqrt(dx * dx + dy * dy + 0.5)) / 2;
}

// An ellipse of semi-axis a along the angle theta and b across it, centred at (cx, cy).
struct Ellipse {
  Ellipse(int x, int y, double along, double across, double angle)
      : cx(x), cy(y), a(along), b(across), ct(std::cos(angle)), st(std::sin(angle)) {}
  int cx, cy;
  double a, b, ct, st;
  // Half the width of the box around the rotated ellipse; at angle 0 it is simply a, and halfY is
  // b.
  int halfX() const { return Half(a * ct, b * st); }
  int halfY() const { return Half(a * st, b * ct); }

  // The weight of a pixel: 255 in the inner 70 %, falling to 0 at the boundary.
  int Weight(int x, int y) const {
    const double dx = x - cx, dy = y - cy;
    const double r = std::sqrt(dx * dx + dy * dy);
    // The centre has no direction, and the division below would be 0 / 0.
    if (r == 0) return 255;
    const double u = dx * ct + dy * st, v = dy * ct - dx * st;
    // The distance from the centre to the boundary in the pixel's direction. With a = 10, b = 20
    // and angle 0, a pixel 8 to the right has rho = 10 and lies past 7, so its weight is 2 * 255 /
    // 10 / 0.3 = 170.
    const double rho = a * b * r / std::sqrt(b * b * u * u + a * a * v * v);
    if (r > rho) return 0;
    if (r <= 0.7 * rho) return 255;
    return static_cast<int>((rho - r) * 255 / rho / 0.3 + 0.5);
  }

private:
  // The small deduction stops a rounding error from lifting a whole number to the next one.
  static int Half(double p, double q) { return static_cast<int>(std::ceil(std::sqrt(p * p + q * q) - 1e-9)); }
};

// Draws the ellipse into the mask (placed at ox, oy in the image), clipped to the mask;
// keep takes the larger of the old value and the weight, else the weight is written.
void Draw(QORFaceSharpnessData& d, const Ellipse& e, bool keep) {
  const int hx = e.halfX(), hy = e.halfY();
  const int x0 = std::max(e.cx - hx, d.offsetX), x1 = std::min(e.cx + hx, d.offsetX + d.maskWidth - 1);
  const int y0 = std::max(e.cy - hy, d.offsetY), y1 = std::min(e.cy + hy, d.offsetY + d.maskHeight - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      uint8_t& m = d.mask[static_cast<size_t>(y - d.offsetY) * d.maskWidth + (x - d.offsetX)];
      const int w = e.Weight(x, y);
      // With keep, the soft border of one face cannot weaken the core of another it overlaps.
      m = static_cast<uint8_t>(keep ? std::max<int>(m, w) : w);
    }
}

double Direction(const QORPoint& from, const QORPoint& to) {
  // Two equal points have no direction, so the ellipse could not be turned.
  if (from == to) Fail(QORException::QOREX_DEGENERATE);
  return std::atan2(static_cast<double>(to.y - from.y), static_cast<double>(to.x - from.x));
}

// The midpoint of the diagonal p0-p3, truncated to whole pixels.
QORPoint Centre(const QORQuadrangle& q) { return QORPoint((q.p0.x + q.p3.x) / 2, (q.p0.y + q.p3.y) / 2); }

// A producer that finds nothing to do leaves the data unusable; bad input goes on.
template <class F>
void Produced(QORFaceSharpnessData& data, F&& body) {
  try {
    body();
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
    // The mask may be partly built by now; this flag is what keeps the apply step from using it.
    data.valid = 0;
  }
}

}  // namespace

int TQFaceSharpness_Radius(int p, int q, int level) {
  // The level factor runs from 1 at level 1 to 15 at level 10.
  const double k = 1 + (level - 1) * 14.0 / 9;
  // The radius grows with the square root of the area relative to 600 x 900. Half sizes 150 and
  // 100 at level 5 give 0.335 * 7.22 + 0.5 = 2.9, hence 2.
  const double r = std::sqrt((2.0 * p + 1) * (2.0 * q + 1) / 600 / 900) * k + 0.5;
  return std::clamp(static_cast<int>(r), 1, 90);
}

void TQFaceSharpness_Produce(QORImageInstRGB48* image, const QORFaceArray* faces, int level,
                             QORFaceSharpnessData* data) {
  if (!image || !faces || !data || !phototune::StepAllows(phototune::Step::FaceSharpness, 0, level))
    Fail(QORException::QOREX_PARAMETER);
  Produced(*data, [&] {
    data->Clear();
    if (faces->empty()) Fail(QORException::QOREX_NO_RESULT);
    const int w = image->GetWidth(), h = image->GetHeight();
    // One mask covers the whole image, so that several faces can share it.
    data->mask.assign(static_cast<size_t>(w) * h, 0);
    data->maskWidth = w, data->maskHeight = h;
    data->gain = 1.0;
    bool any = false;
    for (const QORFacePosition& f : *faces) {
      if (!TQQuadrangle_IsValid(&f, w, h, nullptr)) continue;
      const int F = HalfSide(f.p0, f.p1), E = HalfSide(f.p0, f.p2);
      // A side shorter than two pixels halves to 0 and gives no ellipse.
      if (F * E == 0) continue;
      // The face box holds the eyes and mouth; the ellipse reaches out to forehead and chin.
      const int A = static_cast<int>(std::sqrt(9.0 * F * F + 4.0 * E * E) / 3 + 0.5);
      // With B at 1.5 times A, the formula for A puts the corners of the face box on the ellipse.
      // Half sides of 30 and 30 give A = 36 and B = 54.
      const int B = static_cast<int>(1.5 * A + 0.5);
      const QORPoint c = Centre(f);
      Draw(*data, Ellipse(c.x, c.y, A, B, Direction(f.p0, f.p1)), true);
      data->radius = TQFaceSharpness_Radius(B, A, level);
      any = true;
    }
    if (!any) Fail(QORException::QOREX_NO_RESULT);
  });
}

void TQFaceSharpness_ProduceManual(QORImageInstRGB48* image, const QORQuadrangle* quad, int level,
                                   QORFaceSharpnessData* data) {
  if (!image || !quad || !data || !phototune::StepAllows(phototune::Step::FaceSharpness, 0, level))
    Fail(QORException::QOREX_PARAMETER);
  // Tested before Produced, so an invalid region is reported to the caller and the old data stays
  // as it was.
  if (!TQQuadrangle_IsValid(quad, image->GetWidth(), image->GetHeight(), nullptr))
    Fail(QORException::QOREX_PARAMETER);
  Produced(*data, [&] {
    data->Clear();
    const int p = HalfSide(quad->p0, quad->p1), q = HalfSide(quad->p0, quad->p2);
    if (p == 0 || q == 0) Fail(QORException::QOREX_NO_RESULT);
    data->radius = TQFaceSharpness_Radius(q, p, level);
    const QORPoint c = Centre(*quad);
    const Ellipse e(c.x, c.y, p, q, Direction(quad->p0, quad->p1));
    const int hx = e.halfX(), hy = e.halfY();
    // The mask is just large enough for the ellipse: half axes of 20 and 10 without rotation need
    // 41 x 21. Size and offset must be set before Draw, which clips and indexes by them.
    data->maskWidth = 2 * hx + 1, data->maskHeight = 2 * hy + 1;
    data->offsetX = c.x - hx, data->offsetY = c.y - hy;
    data->mask.assign(static_cast<size_t>(data->maskWidth) * data->maskHeight, 0);
    data->gain = 1.0;
    Draw(*data, e, false);
  });
}

void TQFaceSharpness_Apply(QORImageInstRGB48* input, QORImageInstRGB48* output, const QORFaceSharpnessData* data) {
  if (!input || !output) Fail(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(*input, *output, [&] {
    if (!data || !data->valid) Fail(QORException::QOREX_NO_RESULT);
    const int w = input->GetWidth(), h = input->GetHeight();
    const QORFaceSharpnessData& d = *data;
    // A mask may reach one column or row past the image, because its size is odd: a region from 0
    // to 100 in an image 100 wide has a mask of 101. The loop limits below cut the excess.
    if (d.offsetX < 0 || d.offsetY < 0 || d.maskWidth < 0 || d.maskHeight < 0 ||
        static_cast<int64_t>(d.offsetX) + d.maskWidth > w + 1 || static_cast<int64_t>(d.offsetY) + d.maskHeight > h + 1 ||
        d.mask.size() != static_cast<size_t>(d.maskWidth) * d.maskHeight)
      Fail(QORException::QOREX_PARAMETER);
    // Written so that a NaN gain fails too.
    if (!(d.gain > 0)) Fail(QORException::QOREX_NO_RESULT);
    // Must come first: pixels outside the mask or of weight 0 are never written below.
    TQConv_RAW8_8ToRAW8_8(input, output);
    const int m = std::max(d.radius, 0);
    const int x0 = d.offsetX, x1 = std::min(d.offsetX + d.maskWidth, w);
    const int y0 = d.offsetY, y1 = std::min(d.offsetY + d.maskHeight, h);
    if (x0 >= x1 || y0 >= y1) return;
    QORWindowSums sums(*input, m, x0, x1);
    const double threshold = 11520;
    for (int y = y0; y < y1; ++y) {
      sums.MoveTo(y);
      const uint8_t* weights = d.mask.data() + static_cast<size_t>(y - d.offsetY) * d.maskWidth;
      const uint16_t* src = input->RowPtr(y);
      uint16_t* dst = output->RowPtr(y);
      for (int x = x0; x < x1; ++x) {
        const int k = weights[x - d.offsetX];
        if (k == 0) continue;
        const uint16_t* p = src + x * 3;
        int64_t a = 0;
        int n = 0;
        // Samples the pixel and its eight neighbours at distance m. A radius of 0 needs step 1, or
        // the loops would not end.
        for (int oy = -m; oy <= m; oy += m > 0 ? m : 1)
          for (int ox = -m; ox <= m; ox += m > 0 ? m : 1) {
            const int sx = x + ox, sy = y + oy;
            if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
            const uint16_t* q = input->RowPtr(sy) + sx * 3;
            a += std::abs(q[0] - p[0]) + std::abs(q[1] - p[1]) + std::abs(q[2] - p[2]);
            ++n;
          }
        // The pixel itself is counted but adds no difference, hence n - 1. Inside the image D is 8
        // * 11520 = 92160; in a corner only three neighbours remain and D is 34560.
        const double D = (n - 1) * threshold;
        if (D <= 0) Fail(QORException::QOREX_DEGENERATE);
        // Flat areas are sharpened little, so fine grain is not raised much: a total difference of
        // 23040 inside the image gives a quarter of the gain.
        const double g = a > D ? d.gain : a / D * d.gain;
        const double count = static_cast<double>(sums.Count(x));
        if (count <= 0) Fail(QORException::QOREX_DEGENERATE);
        const int64_t* s = sums.Sums(x);
        for (int c = 0; c < 3; ++c) {
          const double old = p[c], mean = s[c] / count;
          // A sample of 30000 over a mean of 28000 with weight 170 and g = 0.25 moves up by 333 to
          // 30333.
          const double v = std::trunc(old + (old - mean) * (k / 255.0) * g + 0.5);
          // Clamped before the cast, since sharpening can leave the range at both ends.
          dst[x * 3 + c] = static_cast<uint16_t>(std::clamp(v, 0.0, double(kTop)));
        }
      }
    }
  });
}
