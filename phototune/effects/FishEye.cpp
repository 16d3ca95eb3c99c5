/*
 * Warps a picture radially about a chosen centre, magnifying the middle. Each output pixel is
 * traced backwards through two radial scalings in turn, each a base plus a coefficient times the
 * squared distance, and the input is sampled where the trace ends. Distances are measured in a
 * 4000 x 3000 frame, so the warp scales with the picture.
 */
#include "phototune/effects/FishEye.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "phototune/correction/HandlerGuard.h"
#include "phototune/image/StepArguments.h"

namespace {

bool HasPixels(QORImageInstRGB48& img) { return img.GetImagePtr() && img.GetWidth() >= 1 && img.GetHeight() >= 1; }

// Bases over 8192 and coefficients of the two radial mappings, by type.
struct Mapping {
  int base1, coefficient1, base2, coefficient2;
};
constexpr Mapping kMappings[3] = {{8150, -67, 5700, 273}, {8200, -71, 4300, 377}, {8250, -75, 2900, 481}};

}  // namespace

void QORFishEye::Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int type, const QORPoint& centre) {
  if (!phototune::StepAllows(phototune::Step::FishEye, 0, type) || !HasPixels(input) || !HasPixels(output))
    throw QORException(QORException::QOREX_PARAMETER);
  const int W = input.GetWidth(), H = input.GetHeight();
  const int cx = centre.x, cy = centre.y;
  if (cx < 0 || cx > W - 1 || cy < 0 || cy > H - 1) throw QORException(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(input, output, [&] {
    // Types count from 1, so the check above must let through only 1..3.
    const Mapping& m = kMappings[type - 1];
    const double sx = W / 4000.0, sy = H / 3000.0;
    const double sx2 = sx * sx, sy2 = sy * sy;
    // The distance of the farthest corner in frame units sets the strength's scale.
    const int64_t rx = static_cast<int64_t>(std::max(W - cx, cx) / sx);
    const int64_t ry = static_cast<int64_t>(std::max(H - cy, cy) / sy);
    const double root = std::sqrt(static_cast<double>(rx * rx + ry * ry));
    // The factor sx2 * sy2 cancels the crossed weights below, dx by sy2 and dy by sx2. For type 1
    // the farthest corner gets 0.995 - 0.195 = 0.80, then 0.696 + 0.508 = 1.20, so it reads from
    // 0.96 of its distance; near the centre it is 0.69.
    const double v = sx2 * sy2 * (root * 128 / 2500) * (root * 2048 / 2500) * 8192;
    const double a1 = m.coefficient1 / v, a2 = m.coefficient2 / v;
    const double b1 = m.base1 / 8192.0, b2 = m.base2 / 8192.0;

    for (int y = 0; y < H; ++y) {
      const double dy = y - cy;
      const double rowTerm = dy * dy * sx2;
      uint16_t* d = output.RowPtr(y);
      for (int x = 0; x < W; ++x, d += 3) {
        const double dx = x - cx;
        const double f = (rowTerm + dx * dx * sy2) * a1 + b1;
        // The first scaling drops its fraction and the second starts from that whole pixel, so
        // only the second's fractions reach the blend.
        const int x1 = std::clamp(static_cast<int>(f * dx + cx), 0, W - 1);
        const int y1 = std::clamp(static_cast<int>(f * dy + cy), 0, H - 1);
        const double ex = x1 - cx, ey = y1 - cy;
        const double n = (ex * ex * sy2 + ey * ey * sx2) * a2 + b2;
        const double X = std::clamp(n * ex + cx, 0.0, static_cast<double>(W - 1));
        const double Y = std::clamp(n * ey + cy, 0.0, static_cast<double>(H - 1));
        const int i = static_cast<int>(X), j = static_cast<int>(Y);
        const uint16_t* p = input.RowPtr(j) + i * 3;
        // Blending reads one pixel right and one row down, so the last column and row copy their
        // pixel instead.
        if (i < W - 1 && j < H - 1) {
          const double fx = X - i, fy = Y - j;
          const uint16_t* q = input.RowPtr(j + 1) + i * 3;
          for (int c = 0; c < 3; ++c) {
            const int top = p[c] + static_cast<int>((p[c + 3] - p[c]) * fx);
            const int bottom = q[c] + static_cast<int>((q[c + 3] - q[c]) * fx);
            d[c] = static_cast<uint16_t>(top + static_cast<int>((bottom - top) * fy));
          }
        } else {
          d[0] = p[0];
          d[1] = p[1];
          d[2] = p[2];
        }
      }
    }
  });
}
