#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include "phototune/image/YccTables.h"
#include "phototune/redeye/RedEyeDetect.h"

// The candidate rules: statistics of the box, of the cells around it at four distances and
// of an edge map, each measured only when a switched-on rule first needs it.

namespace {

int LumaOf(const uint8_t* p) { return (g_TrY_R[p[0]] + g_TrY_G[p[1]] + g_TrY_B[p[2]]) >> 20; }
bool RedHue(int hue) { return hue < 21 || hue > 329; }

struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
  bool Empty() const { return right <= left || bottom <= top; }
  long Area() const { return Empty() ? 0 : static_cast<long>(right - left) * (bottom - top); }
};

Box Clip(Box b, int w, int h) {
  return {std::max(b.left, 0), std::max(b.top, 0), std::min(b.right, w), std::min(b.bottom, h)};
}

// Everything the rules and the descriptor read of one region.
struct Stats {
  long n = 0;
  double sumY = 0, sumS = 0;
  int maxY = 0, minY = 255, maxS = 0, minS = 100;
  long redHueShareCount = 0;  // hue <= 20 or >= 331
  long nRedDominant = 0;
  double sumR = 0, sumR2 = 0, sumRedness = 0;
  int maxR = 0, minR = 255;
  long nDark = 0;
  double sumDarkY = 0;
  long nRedHue = 0;
  double sumRedHueS = 0;
  int maxRedHueS = 0, minRedHueS = 100;
  int maxSatStep = 0;
  double sumRStep = 0;
  int maxRG = 0, minRG = 255;

  double MeanY() const { return n ? sumY / n : 0; }
  double MeanS() const { return n ? sumS / n : 0; }
  double MeanR() const { return nRedDominant ? sumR / nRedDominant : 0; }
  double MeanRedness() const { return nRedDominant ? sumRedness / nRedDominant : 0; }
  int StdR() const {
    if (!nRedDominant) return 0;
    const double m = MeanR();
    return static_cast<int>(std::sqrt(std::max(0.0, sumR2 / nRedDominant - m * m)));
  }
  double MeanRedHueS() const { return nRedHue ? sumRedHueS / nRedHue : 0; }
};

Stats Measure(QORImagesRAW8_0& img, const Box& b) {
  Stats s;
  if (b.Empty()) return s;
  for (int y = b.top; y < b.bottom; ++y) {
    const uint8_t* row = img.RowPtr(y);
    int lastS = -1, lastR = -1;
    for (int x = b.left; x < b.right; ++x) {
      const uint8_t* p = row + 3 * x;
      const int r = p[0], g = p[1], bl = p[2];
      const int Y = LumaOf(p);
      const QORHSV hsv = TQRGBToHSV(r, g, bl);
      const int S = hsv.s * 100 / 255;
      ++s.n;
      s.sumY += Y, s.sumS += S;
      s.maxY = std::max(s.maxY, Y), s.minY = std::min(s.minY, Y);
      s.maxS = std::max(s.maxS, S), s.minS = std::min(s.minS, S);
      if (hsv.h <= 20 || hsv.h >= 331) ++s.redHueShareCount;
      if (r > g && r > bl) {
        ++s.nRedDominant;
        s.sumR += r, s.sumR2 += static_cast<double>(r) * r;
        s.sumRedness += static_cast<double>(r - g) / r;
        s.maxR = std::max(s.maxR, r), s.minR = std::min(s.minR, r);
      }
      if (Y <= 200) ++s.nDark, s.sumDarkY += Y;
      if (RedHue(hsv.h)) {
        ++s.nRedHue;
        s.sumRedHueS += S;
        s.maxRedHueS = std::max(s.maxRedHueS, S), s.minRedHueS = std::min(s.minRedHueS, S);
      }
      const int rg = g >= r ? 0 : r - g;
      s.maxRG = std::max(s.maxRG, rg), s.minRG = std::min(s.minRG, rg);
      if (lastS >= 0) {
        s.maxSatStep = std::max(s.maxSatStep, std::abs(S - lastS));
        s.sumRStep += std::abs(r - lastR);
      }
      lastS = S, lastR = r;
    }
  }
  return s;
}

enum Cell { kTopLeft, kTop, kTopRight, kLeft, kRight, kBottomLeft, kBottom, kBottomRight };

// The eight cells of ring k around box (a, b, c, d), and the ring's outer rectangle.
struct Ring {
  Box cells[8];
  Box outer;
};

Ring MakeRing(const Box& x, int m, int l, int k, int w, int h) {
  const int a = x.left, b = x.top, c = x.right, d = x.bottom;
  const int cols[4] = {a - k * m, a, c, c + k * m}, rows[4] = {b - k * l, b, d, d + k * l};
  Ring r;
  int i = 0;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      if (row == 1 && col == 1) continue;
      r.cells[i++] = Clip({cols[col], rows[row], cols[col + 1], rows[row + 1]}, w, h);
    }
  r.outer = Clip({cols[0], rows[0], cols[3], rows[3]}, w, h);
  return r;
}

// Sobel magnitude of one channel at (x, y), 0 on the border, in 0..255.
int Gradient(QORImagesRAW8_0& img, int x, int y, int c) {
  if (x <= 0 || y <= 0 || x >= img.GetWidth() - 1 || y >= img.GetHeight() - 1) return 0;
  const auto at = [&](int dx, int dy) { return static_cast<int>(img.RowPtr(y + dy)[3 * (x + dx) + c]); };
  const int gx = at(1, -1) + 2 * at(1, 0) + at(1, 1) - at(-1, -1) - 2 * at(-1, 0) - at(-1, 1);
  const int gy = at(-1, 1) + 2 * at(0, 1) + at(1, 1) - at(-1, -1) - 2 * at(0, -1) - at(1, -1);
  return std::min(std::abs(gx) + std::abs(gy), 1020) / 4;
}

// The edge map over the largest ring's rectangle; the smaller rings' rectangles lie inside it.
struct EdgeMap {
  Box area;
  std::vector<uint8_t> e;

  EdgeMap(QORImagesRAW8_0& img, const Box& b) : area(b), e(static_cast<size_t>(b.Area())) {
    size_t i = 0;
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x) {
        const double v = 0.299 * Gradient(img, x, y, 0) + 0.587 * Gradient(img, x, y, 1) +
                         0.114 * Gradient(img, x, y, 2);
        e[i++] = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
      }
  }
  int At(int x, int y) const {
    return e[static_cast<size_t>(y - area.top) * (area.right - area.left) + (x - area.left)];
  }
};

struct EdgeStats {
  double mean = 0;
  int max = 0, min = 255;
  double centroidX = 0, centroidY = 0;
  long strong = 0;
  double insideShare = 0, outsideShare = 0;  // strong pixels in and outside the central quarter
};

EdgeStats MeasureEdges(const EdgeMap& map, const Box& r, double cx, double cy) {
  EdgeStats s;
  if (r.Empty()) return s;
  double sum = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const int v = map.At(x, y);
      sum += v, s.max = std::max(s.max, v), s.min = std::min(s.min, v);
    }
  s.mean = sum / r.Area();
  const double qw = (r.right - r.left) / 4.0, qh = (r.bottom - r.top) / 4.0;
  long in = 0, out = 0, strongIn = 0, strongOut = 0;
  double sx = 0, sy = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const bool strong = map.At(x, y) >= s.mean;
      const bool central = std::abs(x - cx) <= qw && std::abs(y - cy) <= qh;
      (central ? in : out) += 1;
      if (!strong) continue;
      ++s.strong, sx += x, sy += y;
      (central ? strongIn : strongOut) += 1;
    }
  if (s.strong) s.centroidX = sx / s.strong, s.centroidY = sy / s.strong;
  s.insideShare = in ? static_cast<double>(strongIn) / in : 0;
  s.outsideShare = out ? static_cast<double>(strongOut) / out : 0;
  return s;
}

// One candidate under examination, with what has been measured of it so far.
class Candidate {
public:
  Candidate(QORImagesRAW8_0& img, const Box& box) : m_img(img), m_box(box) {
    m_w = box.right - box.left, m_h = box.bottom - box.top;
    m_cx = (box.left + box.right) / 2, m_cy = (box.top + box.bottom) / 2;
  }

  QORImagesRAW8_0& Image() const { return m_img; }
  const Box& Region0() const { return m_box; }
  int W() const { return m_w; }
  int H() const { return m_h; }
  int Cx() const { return m_cx; }
  int Cy() const { return m_cy; }

  const Stats& Box0() { return Cached(m_box0, [&] { return Measure(m_img, m_box); }); }
  const Stats& Grown() {
    return Cached(m_grown, [&] {
      return Measure(m_img, Clip({m_box.left - m_w / 2, m_box.top - m_h / 2, m_box.right + m_w / 2,
                                  m_box.bottom + m_h / 2},
                                 m_img.GetWidth(), m_img.GetHeight()));
    });
  }
  const Ring& RingOf(int k) {
    return Cached(m_rings[k - 1], [&] { return MakeRing(m_box, m_w / 2, m_h / 2, k, m_img.GetWidth(), m_img.GetHeight()); });
  }
  const Stats& CellStats(int k, int cell) {
    return Cached(m_cellStats[k - 1][cell], [&] { return Measure(m_img, RingOf(k).cells[cell]); });
  }
  const EdgeMap& Edges() { return Cached(m_edges, [&] { return EdgeMap(m_img, RingOf(4).outer); }); }
  EdgeStats EdgesOf(int k) { return MeasureEdges(Edges(), RingOf(k).outer, m_cx, m_cy); }

private:
  template <class T, class F>
  static const T& Cached(std::optional<T>& slot, F make) {
    if (!slot) slot.emplace(make());
    return *slot;
  }

  QORImagesRAW8_0& m_img;
  Box m_box;
  int m_w, m_h, m_cx, m_cy;
  std::optional<Stats> m_box0, m_grown;
  std::optional<Ring> m_rings[4];
  std::optional<Stats> m_cellStats[4][8];
  std::optional<EdgeMap> m_edges;
};

// The pupil's core: the red-dominant pixels within the diamond around the centre that are not
// bright greens. Rule 19 takes their mean redness; the core's hue their hue, each pixel
// weighed by its red excess R - G, so that the rim, blended with the iris, says little.
template <class F, class W>
double CoreMean(Candidate& c, F value, W weight) {
  double sum = 0, weights = 0;
  const Box& b = c.Region0();
  const int radius = (std::max(c.W(), c.H()) + 1) / 2;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) {
      const uint8_t* p = c.Image().RowPtr(y) + 3 * x;
      if (!(p[0] > p[1] && p[0] > p[2]) || p[1] > 199) continue;
      if (std::abs(x - c.Cx()) + std::abs(y - c.Cy()) > radius) continue;
      const double w = weight(p);
      sum += value(p) * w;
      weights += w;
    }
  return weights > 0 ? sum / weights : 0;
}

double CoreRedness(Candidate& c) {
  return CoreMean(c, [](const uint8_t* p) { return static_cast<double>(p[0] - p[1]) / p[0]; },
                  [](const uint8_t*) { return 1.0; });
}

// Hues of a red-dominant pixel lie within 60 degrees of 0; those past 360 count as negative.
double CoreHue(Candidate& c) {
  return CoreMean(
      c,
      [](const uint8_t* p) {
        const int h = TQRGBToHSV(p[0], p[1], p[2]).h;
        return h > 180 ? h - 360.0 : h;
      },
      [](const uint8_t* p) { return static_cast<double>(p[0] - p[1]); });
}

// Pixels of a region whose hue lies in (t, 360 - t), and of those the ones at least `minS`
// saturated (percent).
long OffHue(QORImagesRAW8_0& img, const Box& b, int t, int minS = 0) {
  long n = 0;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) {
      const uint8_t* p = img.RowPtr(y) + 3 * x;
      const QORHSV hsv = TQRGBToHSV(p[0], p[1], p[2]);
      n += hsv.h > t && hsv.h < 360 - t && hsv.s * 100 / 255 >= minS;
    }
  return n;
}

bool HasGreyish(QORImagesRAW8_0& img, const Box& b, double factor) {
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) {
      const uint8_t* p = img.RowPtr(y) + 3 * x;
      const QORHSV hsv = TQRGBToHSV(p[0], p[1], p[2]);
      if (hsv.s * 100 / 255 < factor * (hsv.v * 100 / 255)) return true;
    }
  return false;
}

template <class F>
bool EveryCell(Candidate& c, int k, F test) {
  for (int i = 0; i < 8; ++i)
    if (!c.RingOf(k).cells[i].Empty() && !test(c.CellStats(k, i))) return false;
  return true;
}

Stats Sum(Candidate& c, int k) {
  Stats all;
  for (int i = 0; i < 8; ++i) {
    const Stats& s = c.CellStats(k, i);
    all.n += s.n, all.sumY += s.sumY, all.sumS += s.sumS;
  }
  return all;
}

struct Rule {
  int sw;
  bool (*holds)(Candidate&, const QORRedEyeParam&);
};

// In the order they are tried: the box's own measures first, the wider rings and the edges
// last, since they cost the most.
const Rule kRules[] = {
    {0, [](Candidate& c, const QORRedEyeParam& p) {
       const Stats& s = c.Box0();
       return s.n > 0 && s.redHueShareCount >= p.redHueShare * s.n;
     }},
    {2, [](Candidate& c, const QORRedEyeParam& p) {
       const Stats& s = c.Box0();
       return (s.nDark ? s.sumDarkY / s.nDark : 0) <= p.darkMeanYMax;
     }},
    {3, [](Candidate& c, const QORRedEyeParam& p) { return c.Box0().MeanY() <= p.meanYMax; }},
    {4, [](Candidate& c, const QORRedEyeParam& p) { return c.Box0().MeanY() >= p.meanYMin; }},
    {5, [](Candidate& c, const QORRedEyeParam& p) { return c.Box0().MeanRedHueS() >= p.redSatMeanMin; }},
    {6, [](Candidate& c, const QORRedEyeParam& p) { return c.Box0().MeanRedHueS() <= p.redSatMeanMax; }},
    {7, [](Candidate& c, const QORRedEyeParam& p) {
       return c.Box0().nRedHue > 0 && c.Box0().maxRedHueS >= p.redSatMaxMin;
     }},
    {8, [](Candidate& c, const QORRedEyeParam& p) { return c.Box0().StdR() >= p.redStdMin; }},
    {9, [](Candidate& c, const QORRedEyeParam& p) {
       const Stats& s = c.Box0();
       return s.maxY > 0 && s.minY <= p.yContrast * s.maxY;
     }},
    {10, [](Candidate& c, const QORRedEyeParam& p) { return c.Box0().maxS - c.Box0().minS >= p.satRangeMin; }},
    {11, [](Candidate& c, const QORRedEyeParam& p) {
       const Stats& s = c.Box0();
       return s.maxRedHueS > 0 && s.minRedHueS <= p.redSatContrast * s.maxRedHueS;
     }},
    {12, [](Candidate& c, const QORRedEyeParam& p) {
       const Stats& s = c.Box0();
       const double pairs = static_cast<double>(c.H()) * (c.W() - 1);
       return (pairs > 0 ? s.sumRStep / pairs : 0) >= p.rStepMin;
     }},
    {13, [](Candidate& c, const QORRedEyeParam& p) { return c.Box0().maxSatStep >= p.satStepMin; }},
    {19, [](Candidate& c, const QORRedEyeParam& p) {
       const double core = CoreRedness(c);
       return EveryCell(c, 1, [&](const Stats& s) { return s.MeanRedness() <= p.ringRednessFactor * core; });
     }},
    {21, [](Candidate& c, const QORRedEyeParam& p) {
       return EveryCell(c, 1, [&](const Stats& s) { return s.MeanY() <= p.ring1YMax; });
     }},
    {23, [](Candidate& c, const QORRedEyeParam& p) {
       return EveryCell(c, 1, [&](const Stats& s) { return s.MeanY() >= p.ring1YMin; });
     }},
    {24, [](Candidate& c, const QORRedEyeParam& p) {
       int hi = c.Box0().maxY, lo = c.Box0().minY;
       for (int i = 0; i < 8; ++i)
         if (c.CellStats(1, i).n) hi = std::max(hi, c.CellStats(1, i).maxY), lo = std::min(lo, c.CellStats(1, i).minY);
       return hi - lo >= p.yRangeMin;
     }},
    {25, [](Candidate& c, const QORRedEyeParam& p) {
       int hi = 0, lo = 255;
       for (int i = 0; i < 8; ++i)
         if (c.CellStats(1, i).n) hi = std::max(hi, c.CellStats(1, i).maxRG), lo = std::min(lo, c.CellStats(1, i).minRG);
       return hi - lo >= p.ring1RedRangeMin;
     }},
    {37, [](Candidate& c, const QORRedEyeParam& p) {
       double hi = 0, lo = 255;
       for (int i = 0; i < 8; ++i)
         if (c.CellStats(2, i).n) hi = std::max(hi, c.CellStats(2, i).MeanY()), lo = std::min(lo, c.CellStats(2, i).MeanY());
       return hi - lo <= p.ring2YRangeMax;
     }},
    {15, [](Candidate& c, const QORRedEyeParam& p) {
       for (const Box& b : c.RingOf(2).cells)
         if (HasGreyish(c.Image(), b, p.ring2GreyFactor)) return true;
       return false;
     }},
    {22, [](Candidate& c, const QORRedEyeParam& p) {
       const Stats all = Sum(c, 4);
       return all.n > 0 && all.MeanY() >= p.ring4YMin;
     }},
    {28, [](Candidate& c, const QORRedEyeParam& p) {
       long off = 0, n = 0;
       for (const Box& b : c.RingOf(4).cells) off += OffHue(c.Image(), b, p.ring4HueLimit), n += b.Area();
       return off <= p.ring4OffHueShare / 100.0 * 2 * n;
     }},
    {29, [](Candidate& c, const QORRedEyeParam& p) {
       const Stats ring = Sum(c, 4);
       const long n = ring.n + c.Box0().n;
       if (n == 0) return true;
       const double meanS = (ring.sumS + c.Box0().sumS) / n;
       long off = 0;
       for (const Box& b : c.RingOf(4).cells)
         off += OffHue(c.Image(), b, p.ring4SaturatedHueLimit, static_cast<int>(std::ceil(meanS)));
       return off <= 0.3 * n;
     }},
    {31, [](Candidate& c, const QORRedEyeParam& p) { return Sum(c, 4).MeanS() >= p.ring4SatMin; }},
    {32, [](Candidate& c, const QORRedEyeParam& p) { return Sum(c, 4).MeanS() <= p.ring4SatMax; }},
    {33, [](Candidate& c, const QORRedEyeParam& p) {
       return EveryCell(c, 4, [&](const Stats& s) { return s.MeanS() >= p.ring4CellSatMin && s.MeanS() <= p.ring4CellSatMax; });
     }},
    {17, [](Candidate& c, const QORRedEyeParam& p) { return c.EdgesOf(1).mean >= p.ring1EdgeMeanMin; }},
    {18, [](Candidate& c, const QORRedEyeParam& p) {
       const EdgeStats e = c.EdgesOf(2);
       return e.max - e.min >= p.ring2EdgeRangeMin;
     }},
    {34, [](Candidate& c, const QORRedEyeParam& p) {
       const EdgeStats e = c.EdgesOf(2);
       if (!e.strong) return false;
       return std::hypot(e.centroidX - c.Cx(), e.centroidY - c.Cy()) <= (c.W() + c.H()) / 4.0 * p.edgeCentroidFactor;
     }},
    {35, [](Candidate& c, const QORRedEyeParam& p) {
       const EdgeStats e = c.EdgesOf(4);
       return e.outsideShare > 0 ? e.insideShare / e.outsideShare >= p.centralEdgeRatio : e.insideShare > 0;
     }},
    {36, [](Candidate& c, const QORRedEyeParam& p) { return c.EdgesOf(4).insideShare >= p.centralEdgeShare; }},
};

// Our own test after the switched rules: the core is flash red, not a shadow's orange-brown.
bool CoreIsFlashRed(Candidate& c, const QORRedEyeParam& p) { return p.coreHueMax <= 0 || CoreHue(c) <= p.coreHueMax; }

// The candidate box made square by widening, or nothing when that reaches a side of the picture.
std::optional<Box> Squared(const QORRect& r, int width) {
  Box b{r.left, r.top, r.right, r.bottom};
  const int w = b.right - b.left, h = b.bottom - b.top;
  if (w < h) {
    b.left -= (h - w) / 2;
    b.right += (h - w) / 2;
    if (b.left <= 0 || b.right >= width) return std::nullopt;
  }
  return b;
}

// The switch of the first rule the candidate fails, -1 when it passes them all.
int FirstFailure(Candidate& c, const QORRedEyeParam& p) {
  for (const Rule& r : kRules)
    if (p.rule[r.sw] && !r.holds(c, p)) return r.sw;
  return CoreIsFlashRed(c, p) ? -1 : kRedEyeCoreHueRule;
}

uint16_t Scaled(double v) { return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 1023L)); }

}  // namespace

void TQRedEye_CheckCandidates(QORImagesRAW8_0& image, const QORRedEyeParam& param, std::vector<QORRect>& candidates) {
  std::vector<QORRect> kept;
  for (const QORRect& r : candidates) {
    const std::optional<Box> b = Squared(r, image.GetWidth());
    if (!b) continue;
    Candidate c(image, *b);
    if (FirstFailure(c, param) < 0) kept.emplace_back(b->left, b->top, b->right, b->bottom);
  }
  candidates.swap(kept);
}

int TQRedEye_FailedRule(QORImagesRAW8_0& image, const QORRedEyeParam& param, const QORRect& r) {
  const std::optional<Box> b = Squared(r, image.GetWidth());
  if (!b) return -2;
  Candidate c(image, *b);
  return FirstFailure(c, param);
}

QORRedEyeDescriptor TQRedEye_Describe(QORImagesRAW8_0& image, const QORRect& r) {
  Candidate c(image, {r.left, r.top, r.right, r.bottom});
  QORRedEyeDescriptor d{};
  int i = 0;
  // Redness is scaled so that its spread between two eyes weighs like luminance's.
  const auto red = [](const Stats& s) { return Scaled(s.MeanRedness() * 255); };
  const auto luma = [](const Stats& s) { return Scaled(s.MeanY()); };
  // Both pupils of one face take the same flash: their brightness, redness, saturation and
  // the spread of their red match.
  d[i++] = luma(c.Box0());
  d[i++] = red(c.Box0());
  d[i++] = Scaled(c.Box0().MeanS() * 2.55);
  d[i++] = Scaled(c.Box0().StdR());
  // The eye around the pupil, iris and lids, is alike on both sides of a face.
  d[i++] = luma(c.Grown());
  d[i++] = red(c.Grown());
  d[i++] = Scaled(c.Grown().MeanS() * 2.55);
  d[i++] = Scaled(c.Grown().MeanR());
  // The ring around the pupil: above (lid) and below (lower lid) as they are; the cells to the
  // sides as the smaller and the larger of each mirrored pair, so that a left eye and a right
  // eye, mirror images of each other, describe alike.
  const auto ring = [&](auto measure) {
    d[i++] = measure(c.CellStats(1, kTop));
    d[i++] = measure(c.CellStats(1, kBottom));
    for (auto [a, b] : {std::pair{kTopLeft, kTopRight}, {kLeft, kRight}, {kBottomLeft, kBottomRight}}) {
      const uint16_t x = measure(c.CellStats(1, a)), y = measure(c.CellStats(1, b));
      d[i++] = std::min(x, y);
      d[i++] = std::max(x, y);
    }
  };
  // Luminance of the ring: sclera beside the pupil, lids above and below, as a share of the
  // eye's own: the light often falls brighter on one side of a face, and both eyes keep
  // their pattern of light and dark though not its level.
  const double level = std::max(1.0, c.Grown().MeanY());
  ring([&](const Stats& s) { return Scaled(64 * s.MeanY() / level); });
  // Redness of the ring: the skin and the veins of the sclera, alike in both eyes.
  ring(red);
  return d;
}
