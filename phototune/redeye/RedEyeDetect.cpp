/*
 * Narrows a picture down to likely red pupils in stages. Pixels redder than their row go into a
 * mask, and walking the outlines in it gives boxes judged on shape alone. Colour and edge rules
 * then thin the list and widen narrow boxes, after which boxes near bigger ones go and, in mode 1,
 * those without a partner. Tracing writes into the mask, so each run needs a fresh one, and the
 * later stages edit the candidate list in place. Pairing also needs one descriptor per box, in the
 * same order.
 */
#include "phototune/redeye/RedEyeDetect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "phototune/image/QORException.h"

QORHSV TQRGBToHSV(int r, int g, int b) {
  const int v = std::max({r, g, b}), lo = std::min({r, g, b});
  // Grey, black included, leaves here, since both v and d are divisors below.
  if (v == lo) return {0, 0, v};
  const int s = (v - lo) * 255 / v;
  const int d = v - lo;
  // The v terms cancel when two of these are subtracted. For (200, 50, 100), d is 150 and the hue
  // is 20 - 40 = -20, which wraps to 340.
  const int rr = v - r * 60 / d, gg = v - g * 60 / d, bb = v - b * 60 / d;
  int h = r == v ? bb - gg : (g == v ? rr - bb + 120 : gg - rr + 240);
  if (h < 0) h += 360;
  return {h, s, v};
}

namespace {

// The red excess as a share of red, capped so that a few vivid pixels cannot lift a window's mean
// beyond 0.6. The threshold in IsRed thus stays at or below about 0.7, and a pure red pixel still
// passes.
double Redness(const uint8_t* p) {
  const int r = p[0], g = p[1];
  if (r <= 0 || g >= r) return 0.0;
  return std::min(static_cast<double>(r - g) / r, 0.6);
}

// The share tested here is uncapped and must beat the neighbourhood by 0.1, and 0.3 in any case.
// With r 200 and g 120 it is 0.4, which passes beside a mean of 0.25 but not beside 0.35.
bool IsRed(const uint8_t* p, double neighbourhood) {
  const int r = p[0], g = p[1], b = p[2];
  return r > 50 && g < r && b < r && static_cast<double>(r - g) / r > std::max(neighbourhood, 0.2) + 0.1;
}

}  // namespace

void TQRedEye_MakeMask(QORImagesRAW8_0& image, QORImageY8& mask) {
  const int w = image.GetWidth(), h = image.GetHeight();
  mask.Create(w, h);
  if (w <= 0 || h <= 0) return;
  const int window = std::clamp(static_cast<int>(std::min(w, h) * 0.02), 5, 10000);
  // A row narrower than the window would otherwise be read past its end.
  const int e = std::min(window, w);
  std::vector<double> redness(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = image.RowPtr(y);
    uint8_t* out = mask.RowPtr(y);
    for (int x = 0; x < w; ++x) redness[x] = Redness(row + 3 * x);
    // From the left: the mean of the e pixels before x, the first e pixels' for the first columns.
    double sum = 0;
    for (int x = 0; x < e; ++x) sum += redness[x];
    for (int x = 0; x < w; ++x) {
      // At x == e the sum already covers the e pixels before x, so sliding starts one column
      // later. The pass from the right mirrors this.
      if (x > e) sum += redness[x - 1] - redness[x - 1 - e];
      out[x] = IsRed(row + 3 * x, sum / e) ? 255 : 0;
    }
    // From the right, clearing what fails against the pixels after it.
    sum = 0;
    for (int x = w - e; x < w; ++x) sum += redness[x];
    for (int x = w - 1; x >= 0; --x) {
      if (x < w - 1 - e) sum += redness[x + 1] - redness[x + 1 + e];
      if (out[x] && !IsRed(row + 3 * x, sum / e)) out[x] = 0;
    }
  }
}

namespace {

// Directions 1..8: right, up-right, up, up-left, left, down-left, down, down-right.
constexpr int kDx[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
// Nonzero, so the walk can still follow a marked pixel, but not 255, so the scan does not start a
// new trace on it.
constexpr uint8_t kOutline = 128;

struct Trace {
  // All four sides are inclusive here, unlike those of QORRect.
  int left, top, right, bottom;
  int steps = 0;
  int perDirection[9] = {};
};

// The first direction tried after a move in direction d: one past the way back.
int FirstAfter(int d) { return (d + 3) % 8 + 2 > 8 ? (d + 3) % 8 + 2 - 8 : (d + 3) % 8 + 2; }

// The next outline pixel from (x, y) after a move in `d`, 0 when the pixel has no neighbour.
int NextDirection(const QORImageY8& mask, int x, int y, int d) {
  const int w = mask.GetWidth(), h = mask.GetHeight();
  // After a move right (1) the search starts at down-left (6) and tries left (5), the way back,
  // last. The walk can therefore turn round at the tip of a one-pixel line.
  int k = FirstAfter(d);
  for (int i = 0; i < 8; ++i, k = k % 8 + 1) {
    const int nx = x + kDx[k], ny = y + kDy[k];
    if (nx >= 0 && ny >= 0 && nx < w && ny < h && mask.RowPtr(ny)[nx] != 0) return k;
  }
  return 0;
}

// Moore tracing of the outer boundary from (x0, y0). It ends when the walk would leave the
// start pixel the way it first did, so that a start pixel passed twice does not end it
// early; and it gives up (false) after a few times the perimeter of the box seen so far,
// so that no outline can keep it walking.
bool TraceOutline(QORImageY8& mask, int x0, int y0, Trace& t) {
  t = Trace{x0, y0, x0, y0};
  // From the start pixel the search begins down-left, as after a move to the right.
  const int first = NextDirection(mask, x0, y0, 1);
  if (first == 0) return false;
  int x = x0, y = y0, d = first;
  mask.RowPtr(y0)[x0] = kOutline;
  for (;;) {
    x += kDx[d];
    y += kDy[d];
    ++t.steps;
    ++t.perDirection[d];
    mask.RowPtr(y)[x] = kOutline;
    t.left = std::min(t.left, x), t.right = std::max(t.right, x);
    t.top = std::min(t.top, y), t.bottom = std::max(t.bottom, y);
    const int next = NextDirection(mask, x, y, d);
    if (x == x0 && y == y0 && next == first) return true;
    // The limit grows with the box: for 10 by 10 pixels it is 4 * (2 * 20 + 8) = 192 steps.
    const long cap = 4L * (2L * ((t.right - t.left + 1) + (t.bottom - t.top + 1)) + 8);
    if (t.steps > cap) return false;
    d = next;
  }
}

}  // namespace

void TQRedEye_TraceCandidates(QORImageY8& mask, const QORRedEyeParam& p, std::vector<QORRect>& candidates) {
  const int w = mask.GetWidth(), h = mask.GetHeight();
  const int shortSide = std::min(w, h);
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      if (mask.RowPtr(y)[x] != 255) continue;
      const uint8_t* up = mask.RowPtr(y - 1);
      // With nothing set to the left or in the row above, the search from down-left meets the
      // first set neighbour in outline order. The loops skip the picture's border, so these reads
      // stay inside.
      if (mask.RowPtr(y)[x - 1] || up[x - 1] || up[x] || up[x + 1]) continue;
      Trace t;
      if (!TraceOutline(mask, x, y, t)) continue;
      if (t.left <= 0 || t.top <= 0 || t.right >= w - 1 || t.bottom >= h - 1) continue;
      if (candidates.size() >= static_cast<size_t>(kRedEyeMaxCandidates)) continue;
      const QORRect box(t.left, t.top, t.right + 1, t.bottom + 1);
      if (std::find(candidates.begin(), candidates.end(), box) != candidates.end()) continue;
      // One less than the pixel counts: columns 10 to 19 give 9. The limit of 3 below therefore
      // asks for at least 4 pixels on the longer side.
      const int bw = t.right - t.left, bh = t.bottom - t.top;
      const int longer = std::max(bw, bh), shorter = std::min(bw, bh);
      if (longer * p.minAspect > shorter) continue;
      if (longer < 3 || longer > 10000) continue;
      const double relative = static_cast<double>(shorter) / shortSide;
      if (relative < p.minRelativeSize || relative > 0.1) continue;
      // A diagonal move counts as one step, like a straight one. E is the circumference of a
      // circle when the box is square: sides of 20 give about 62.8.
      const double P = t.steps, E = (bw + bh) * 2 * 0.785398;
      if (std::min(P, E) / std::max(P, E) < p.minPerimeterAgreement) continue;
      if (t.steps > 64) {
        const int* n = t.perDirection;
        // Each sum joins two neighbouring axes, both ways along each. Every step falls into two
        // sums, so they average half the steps, and a high one means an outline running mostly one
        // way.
        const int sums[4] = {n[1] + n[5] + n[4] + n[8], n[4] + n[8] + n[3] + n[7], n[3] + n[7] + n[2] + n[6],
                             n[1] + n[5] + n[2] + n[6]};
        bool lopsided = false;
        for (int s : sums) lopsided = lopsided || s > t.steps * p.maxDirectionShare;
        if (lopsided) continue;
      }
      int filled = 0;
      for (int yy = t.top; yy <= t.bottom; ++yy)
        for (int xx = t.left; xx <= t.right; ++xx) filled += mask.RowPtr(yy)[xx] != 0;
      // Everything set in the box counts, including parts of other blobs.
      if (filled < bw * bh * p.minFill) continue;
      candidates.push_back(box);
    }
  }
}

void TQRedEye_DropNested(std::vector<QORRect>& c) {
  const auto area = [](const QORRect& r) {
    return static_cast<double>(r.right - r.left + 1) * (r.bottom - r.top + 1);
  };
  for (size_t i = 0; i < c.size();) {
    const QORRect& a = c[i];
    const double ax = (a.left + 1 + a.right) / 2, ay = (a.top + 1 + a.bottom) / 2;
    const double s = std::min(a.right - a.left + 1, a.bottom - a.top + 1);
    bool dropped = false;
    for (size_t j = 0; j < c.size() && !dropped; ++j) {
      // Only a box at least as large can drop this one.
      if (j == i || area(c[j]) < area(a)) continue;
      const QORRect& b = c[j];
      const double bx = (b.left + 1 + b.right) / 2, by = (b.top + 1 + b.bottom) / 2;
      const double d = std::hypot(ax - bx, ay - by);
      if (d > 5 * s) continue;
      // Within 3 s any larger box wins; from there the needed ratio rises to 2 at 5 s. With s 10
      // and d 40, k is 1.5, so an area of 120 falls only to one above 180.
      const double k = d < 3 * s ? 1.0 : (d - 3 * s) / (2 * s) + 1;
      dropped = area(a) * k < area(b);
    }
    if (dropped) {
      // The last box takes the free place and is examined next, so i stays and the order is not
      // kept.
      c[i] = c.back();
      c.pop_back();
    } else {
      ++i;
    }
  }
}

int TQRedEye_DescriptorDifference(const QORRedEyeDescriptor& a, const QORRedEyeDescriptor& b) {
  int sum = 0;
  for (int i = 0; i < kRedEyeDescriptorSize; ++i) sum += std::abs(a[i] - b[i]);
  return sum;
}

void TQRedEye_KeepPairs(const QORRedEyeParam& p, std::vector<QORRect>& c, std::vector<QORRedEyeDescriptor>& d) {
  if (c.size() != d.size()) throw QORException(QORException::QOREX_PARAMETER);
  const auto area = [](const QORRect& r) { return static_cast<double>(r.Width()) * r.Height(); };
  const auto shorter = [](const QORRect& r) { return std::min(r.Width(), r.Height()); };
  // Being partners is symmetric, so a candidate dropped for having none was nobody's partner.
  const auto hasPartner = [&](size_t i) {
    const QORRect& a = c[i];
    for (size_t j = 0; j < c.size(); ++j) {
      const QORRect& b = c[j];
      if (j == i) continue;
      // Tested both ways to keep partnership symmetric. At a ratio of 0.5, areas 400 and 900 do
      // not pair, as 400 is below 450.
      if (area(a) < p.pairAreaRatio * area(b) || area(b) < p.pairAreaRatio * area(a)) continue;
      const int dist = static_cast<int>(std::hypot(a.Center().x - b.Center().x, a.Center().y - b.Center().y));
      const double s = std::min(shorter(a), shorter(b));
      if (dist < p.pairMinDistance * s || dist > p.pairMaxDistance * s) continue;
      if (TQRedEye_DescriptorDifference(d[i], d[j]) < p.pairMaxDifference) return true;
    }
    return false;
  };
  for (size_t i = 0; i < c.size();) {
    if (hasPartner(i)) {
      ++i;
      continue;
    }
    c[i] = c.back();
    // Both lists must move together, or boxes would be compared by another's descriptor.
    d[i] = d.back();
    c.pop_back();
    d.pop_back();
  }
}

void TQRedEye_Detect(QORImagesRAW8_0* image, std::vector<QORRect>* out, int* count,
                     const std::vector<QORFacePosition>* faces, QORRedEyeParam* param, int8_t mode) {
  if (!image || !out || !count || !faces || !param || (mode != kRedEyeAutoRemoval && mode != kRedEyeAutoFix))
    throw QORException(QORException::QOREX_PARAMETER);
  if (mode == kRedEyeAutoFix)
    param->SetAutoFixPreset();
  else
    param->SetAutoRedeyePreset();
  try {
    std::vector<QORRect> candidates;
    candidates.reserve(256);
    QORImageY8 mask;
    TQRedEye_MakeMask(*image, mask);
    TQRedEye_TraceCandidates(mask, *param, candidates);
    TQRedEye_CheckCandidates(*image, *param, candidates);
    // Runs after the rules, so a large blob that failed them cannot remove a real candidate beside
    // it.
    TQRedEye_DropNested(candidates);
    if (mode == kRedEyeAutoFix) {
      std::vector<QORRedEyeDescriptor> descriptors;
      for (const QORRect& r : candidates) descriptors.push_back(TQRedEye_Describe(*image, r));
      TQRedEye_KeepPairs(*param, candidates, descriptors);
    }
    // Earlier entries of out are kept, while the count covers this call only.
    out->insert(out->end(), candidates.begin(), candidates.end());
    *count = static_cast<int>(candidates.size());
  } catch (const QORException& e) {
    // A recoverable failure returns normally with no eyes, and also empties what out held before
    // the call.
    if (!e.canRecoveryException()) throw;
    out->clear();
    *count = 0;
  } catch (const std::bad_alloc&) {
    throw QORException(QORException::QOREX_MEMORY);
  } catch (...) {
    throw QORException(QORException::QOREX_UNEXPECTED);
  }
}
