/*
 * Blends the pixels inside a circle with the mean of those around it. RingSums first gathers
 * prefix sums of samples and pixel counts from the input, leaving out the circle's interior, and
 * each pixel to be filled then asks it for one square window. Towards the rim the window shrinks
 * and the pixel's own value weighs more. The sums are complete before the first write, so filled
 * pixels do not feed later averages.
 */
#include "phototune/correction/RemoveDust.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "phototune/correction/HandlerGuard.h"

namespace {

// Running sums over the square around the circle of the pixels that may fill it (inside the
// image, outside the circle): each window average then costs four look-ups, so the whole
// fill is linear in the circle's area. No window reaches further than r + 2 from the centre.
class RingSums {
public:
  RingSums(const QORImageInstRGB48& img, int cx, int cy, int r) {
    m_x0 = std::max(0, cx - r - 3);
    m_y0 = std::max(0, cy - r - 3);
    const int x1 = std::min(img.GetWidth(), cx + r + 4), y1 = std::min(img.GetHeight(), cy + r + 4);
    m_w = x1 - m_x0;
    m_h = y1 - m_y0;
    // The extra row and column stay zero, so windows that start at the region's edge need no
    // special case.
    m_sums.assign(static_cast<size_t>(m_w + 1) * (m_h + 1), Cell{});
    const int64_t r2 = static_cast<int64_t>(r) * r;
    for (int y = 0; y < m_h; ++y) {
      const uint16_t* row = img.RowPtr(m_y0 + y);
      Cell line{};
      for (int x = 0; x < m_w; ++x) {
        const int64_t dx = m_x0 + x - cx, dy = m_y0 + y - cy;
        // Pixels exactly at distance r count as surroundings, although the fill visits them too;
        // their weight there is 1, so they keep their own value.
        if (dx * dx + dy * dy >= r2) {
          const uint16_t* p = row + static_cast<size_t>(m_x0 + x) * 3;
          for (int c = 0; c < 3; ++c) line.s[c] += p[c];
          ++line.n;
        }
        Cell& cell = At(x + 1, y + 1);
        const Cell& above = At(x + 1, y);
        for (int c = 0; c < 3; ++c) cell.s[c] = above.s[c] + line.s[c];
        cell.n = above.n + line.n;
      }
    }
  }

  // Sums over [x0, x1] x [y0, y1] in image coordinates, clipped.
  void Window(int x0, int y0, int x1, int y1, int64_t s[3], int64_t& n) const {
    // Converts inclusive image coordinates to half-open prefix indices, which is why the far edges
    // gain 1.
    x0 = std::max(x0 - m_x0, 0);
    y0 = std::max(y0 - m_y0, 0);
    x1 = std::min(x1 - m_x0 + 1, m_w);
    y1 = std::min(y1 - m_y0 + 1, m_h);
    if (x0 >= x1 || y0 >= y1) {
      s[0] = s[1] = s[2] = n = 0;
      return;
    }
    const Cell &a = At(x1, y1), &b = At(x0, y1), &c = At(x1, y0), &d = At(x0, y0);
    // The corner d lies in both subtracted areas, so it is added back once.
    for (int k = 0; k < 3; ++k) s[k] = a.s[k] - b.s[k] - c.s[k] + d.s[k];
    n = a.n - b.n - c.n + d.n;
  }

private:
  struct Cell {
    int64_t s[3] = {0, 0, 0};
    int64_t n = 0;
  };
  Cell& At(int x, int y) { return m_sums[static_cast<size_t>(y) * (m_w + 1) + x]; }
  const Cell& At(int x, int y) const { return m_sums[static_cast<size_t>(y) * (m_w + 1) + x]; }

  int m_x0 = 0, m_y0 = 0, m_w = 0, m_h = 0;
  std::vector<Cell> m_sums;
};

}  // namespace

void TQRemoveDust_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, const QORCircle& circle) {
  const int w = input.GetWidth(), h = input.GetHeight();
  const int cx = circle.x, cy = circle.y;
  int r = circle.radius;
  if (!TQCircle_IsValid(w, h, cx, cy, r)) throw QORException(QORException::QOREX_PARAMETER);
  phototune::correction::RunHandler(input, output, [&] {
    // Here the column at cx + r or the row at cy + r lies just outside the image, so the circle
    // gives up one pixel of radius; a radius of 1 has none to give.
    if (cx + r == w || cy + r == h) {
      if (r == 1) throw QORException(QORException::QOREX_DEGENERATE);
      --r;
    }
    const RingSums sums(input, cx, cy, r);
    const double r2 = static_cast<double>(r) * r;
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        if (dx * dx + dy * dy > r * r) continue;
        const double dist = std::sqrt(static_cast<double>(dx * dx + dy * dy));
        // With r = 10 the centre averages over 25 x 25 pixels (e = 12) and the rim over 5 x 5 (e =
        // 2), so the window reaches just past the circle in both cases.
        const int e = r - static_cast<int>(dist + 0.5) + 2;
        int64_t s[3], n;
        sums.Window(cx + dx - e, cy + dy - e, cx + dx + e, cy + dy + e, s, n);
        if (n == 0) throw QORException(QORException::QOREX_DEGENERATE);
        // Halfway to the rim the weight is 0.25, which leaves three quarters to the surrounding
        // mean.
        const double wt = dist * dist / r2;
        const uint16_t* in = input.RowPtr(cy + dy) + static_cast<size_t>(cx + dx) * 3;
        uint16_t* out = output.RowPtr(cy + dy) + static_cast<size_t>(cx + dx) * 3;
        for (int c = 0; c < 3; ++c) {
          const double v = static_cast<double>(s[c] / n) * (1.0 - wt) + in[c] * wt;
          out[c] = static_cast<uint16_t>(std::min(static_cast<int64_t>(v), int64_t{65280}));
        }
      }
    }
  });
}
