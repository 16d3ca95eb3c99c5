/*
 * Measures an image so that later steps can judge its tones, colours and faces.
 * TQAutoFix_SenseSegments clears the analysis and drives three passes: RGB, YCC, then chroma
 * magnitude and hue. For each region of a pass, one shared HistogramSet is reset, filled, reduced
 * to a PassStats and stored in a cell, so those four steps must keep their order. The luma
 * extremes of the whole image then decide whether the face statistics are taken at all. The square
 * root and hue helpers at the end turn a chroma pair into histogram indices.
 */
#include "phototune/autofix/AutoFixAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "phototune/autofix/AutoFixHandlers.h"
#include "phototune/image/QORImagesRGB8.h"

namespace {

// Must be at least as large as each entry of kSizes, because the bins are indexed up to those
// sizes.
constexpr int kMaxBins = 360;

// The histograms of one pass over one region, reused region after region.
struct HistogramSet {
  int size[3] = {};
  int bias[3] = {};
  int64_t pixels = 0;
  std::array<std::array<int64_t, kMaxBins>, 3> bins{};
  std::array<int64_t, 256> cbSum{}, crSum{};  // pass 1: chroma sums per luma
  int64_t grey = 0;                           // pass 0: grey pixels
};

// Histogram sizes and biases of the three passes.
constexpr int kSizes[3][3] = {{256, 256, 256}, {256, 256, 256}, {256, 324, 360}};
// Chroma bytes are binned raw as 0 to 255, and the 128 is taken off only when the statistics are
// written, so a raw mean of 120 is stored as -8.
constexpr int kBiases[3][3] = {{0, 0, 0}, {0, 128, 128}, {0, 0, 0}};

struct Region {
  const uint8_t* first;
  int width, height, stride;
};

// Needed before each region: the fill functions only add to the counters, so anything left over
// would leak into the next cell.
void TQHistogram_Setup(HistogramSet& h, int pass, const Region& r) {
  h.pixels = static_cast<int64_t>(r.width) * r.height;
  for (int k = 0; k < 3; ++k) {
    h.size[k] = kSizes[pass][k];
    h.bias[k] = kBiases[pass][k];
    h.bins[k].fill(0);
  }
  h.cbSum.fill(0);
  h.crSum.fill(0);
  h.grey = 0;
}

template <class F>
void ForEachPixel(const Region& r, F&& f) {
  for (int y = 0; y < r.height; ++y) {
    const uint8_t* p = r.first + static_cast<ptrdiff_t>(y) * r.stride;
    for (int x = 0; x < r.width; ++x, p += 3) f(p[0], p[1], p[2]);
  }
}

void TQRegion_RGBClasses(HistogramSet& h, const Region& r) {
  ForEachPixel(r, [&](int R, int G, int B) {
    ++h.bins[0][R];
    ++h.bins[1][G];
    ++h.bins[2][B];
    // |G - B| is left out on purpose: it may reach 12.
    if (std::abs(R - G) <= 6 && std::abs(R - B) <= 6) ++h.grey;
  });
}

void TQRegion_YCC(HistogramSet& h, const Region& r) {
  ForEachPixel(r, [&](int Y, int Cb, int Cr) {
    ++h.bins[0][Y];
    ++h.bins[1][Cb];
    ++h.bins[2][Cr];
    h.cbSum[Y] += Cb - 128;
    h.crSum[Y] += Cr - 128;
  });
}

void TQRegion_Chroma(HistogramSet& h, const Region& r) {
  ForEachPixel(r, [&](int Y, int Cb, int Cr) {
    ++h.bins[0][Y];
    // Pure black and pure white still count in the luma histogram above, but not towards magnitude
    // or hue.
    if (Y <= 0 || Y >= 255) return;
    const int x = Cb - 128, y = Cr - 128;
    const int m = TQIsqrtRound(x * x + y * y);
    ++h.bins[1][m];
    // Weak chroma gets no hue. The test also rules out the zero vector, for which TQHueAngle
    // returns -100, which would be an invalid index.
    if (m > 20) ++h.bins[2][TQHueAngle(x, y)];
  });
}

struct PassStats {
  QORChannelStats stats[3];
  int highlight = 0, shadow = 0;
};

void TQHistogram_Stats(const HistogramSet& h, int pass, PassStats& out) {
  const int64_t n = h.pixels;
  for (int k = 0; k < 3; ++k) {
    const auto& bins = h.bins[k];
    int highest = 0, lowest = 0;
    for (int i = h.size[k] - 1; i >= 0; --i)
      if (bins[i] >= 1) { highest = i; break; }
    for (int i = 0; i < h.size[k]; ++i)
      if (bins[i] >= 1) { lowest = i; break; }
    int64_t sum = 0;
    for (int i = 0; i < h.size[k]; ++i) sum += i * bins[i];
    // The division rounds down on raw bin numbers, before the bias comes off. A raw chroma mean of
    // 120.7 becomes 120 and then -8, not -7.
    const int64_t mean = sum == 0 || n <= 0 ? 0 : sum / n;
    double var = 0;
    if (n > 0) {
      for (int i = 0; i < h.size[k]; ++i) var += double(i - mean) * double(i - mean) * double(bins[i]);
      var /= double(n);
    }
    QORChannelStats& s = out.stats[k];
    s.highest = static_cast<int16_t>(highest - h.bias[k]);
    s.lowest = static_cast<int16_t>(lowest - h.bias[k]);
    s.mean = static_cast<int16_t>(mean - h.bias[k]);
    s.variance = static_cast<int32_t>(std::min(var, 2147483647.0));
  }
  if (pass != 1 || n <= 0) return;
  // 99.5 % and 0.5 % of the pixels, in integers: below * 200 <= 199 n, cumulative * 200 >= n.
  const auto& y = h.bins[0];
  out.highlight = 0;
  int64_t below = n;
  // After the subtraction, below counts the pixels darker than c. With n = 1000 the loop stops at
  // the first level, going down, that has at least 5 pixels at or above it; the shadow loop
  // mirrors this from the dark end.
  for (int c = 255; c >= 0; --c) {
    below -= y[c];
    if (below * 200 <= 199 * n) { out.highlight = c; break; }
  }
  out.shadow = 0;
  int64_t cumulative = 0;
  for (int i = 0; i < 256; ++i) {
    cumulative += y[i];
    if (cumulative * 200 >= n) { out.shadow = i; break; }
  }
}

int MeanAt(const std::array<int64_t, 256>& sums, const HistogramSet& h, int luma) {
  const int64_t count = h.bins[0][luma];
  // The sums are signed and the division truncates towards zero: -7 over 2 pixels gives -3. A zero
  // count arises for an empty region, where highlight and shadow both stay 0.
  return count == 0 ? 0 : static_cast<int>(sums[luma] / count);
}

void Store(QORAutoFixAnalysis& a, int cell, int pass, const HistogramSet& h, const PassStats& s) {
  QORAutoFixCell& c = a.cells[cell];
  switch (pass) {
    case 0:
      std::copy(std::begin(s.stats), std::end(s.stats), c.rgb);
      // Shares that do not exceed a hundredth are stored as 0: of 1000 pixels, 10 grey ones give 0
      // and 11 give 1. An empty image fails the comparison, so the division by zero is not
      // reached.
      if (cell == 0) a.greyShare = static_cast<int16_t>(h.grey > h.pixels / 100 ? h.grey * 100 / h.pixels : 0);
      break;
    case 1:
      std::copy(std::begin(s.stats), std::end(s.stats), c.ycc);
      c.extremes[QORAutoFixCell::HighlightLuma] = s.highlight;
      c.extremes[QORAutoFixCell::ShadowLuma] = s.shadow;
      if (cell != 0) {
        c.extremes[QORAutoFixCell::HighlightCb] = MeanAt(h.cbSum, h, s.highlight);
        c.extremes[QORAutoFixCell::HighlightCr] = MeanAt(h.crSum, h, s.highlight);
        c.extremes[QORAutoFixCell::ShadowCb] = MeanAt(h.cbSum, h, s.shadow);
        c.extremes[QORAutoFixCell::ShadowCr] = MeanAt(h.crSum, h, s.shadow);
      }
      break;
    default:
      c.chroma[QORAutoFixCell::Magnitude] = s.stats[1];
      c.chroma[QORAutoFixCell::Hue] = s.stats[2];
      // The chroma pass runs on cell 0 alone, so this is the luma histogram of the whole image.
      for (int i = 0; i < 256; ++i) a.lumaTable[i] = static_cast<int32_t>(h.bins[0][i]);
      break;
  }
}

void TQAutoFix_AnalyzePass(HistogramSet& h, QORAutoFixAnalysis& a, int pass, const QORImageBase& image, int columns,
                           int rows, int firstCell) {
  const int w = image.GetWidth(), hgt = image.GetHeight(), stride = image.GetStride();
  const auto* pixels = static_cast<const uint8_t*>(image.GetImagePtr());
  // The last column and row absorb the remainder: a width of 100 in 6 columns gives five of 16 and
  // a last one of 20. Below 6 pixels cw is 0, so all but the last column are empty and the
  // statistics must cope with n = 0.
  const int cw = w / columns, rh = hgt / rows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const Region region{pixels + static_cast<ptrdiff_t>(r * rh) * stride + c * cw * 3,
                          c == columns - 1 ? w - c * cw : cw, r == rows - 1 ? hgt - r * rh : rh, stride};
      TQHistogram_Setup(h, pass, region);
      if (pass == 0) TQRegion_RGBClasses(h, region);
      else if (pass == 1) TQRegion_YCC(h, region);
      else TQRegion_Chroma(h, region);
      PassStats s;
      TQHistogram_Stats(h, pass, s);
      Store(a, firstCell + r * columns + c, pass, h, s);
    }
}

void TQAutoFix_AnalyzeRegions(HistogramSet& h, QORImagesRAW8_0& rgb, QORImageYCC24& ycc, QORAutoFixAnalysis& a) {
  a.width = rgb.GetWidth();
  a.height = rgb.GetHeight();
  for (int pass = 0; pass < 3; ++pass) {
    const QORImageBase& image = pass == 0 ? static_cast<const QORImageBase&>(rgb) : ycc;
    TQAutoFix_AnalyzePass(h, a, pass, image, 1, 1, 0);
    // The grid fills cells 1 to 36 row by row, behind the whole image in cell 0, so the cell array
    // needs at least 37 entries.
    if (pass < 2) TQAutoFix_AnalyzePass(h, a, pass, image, 6, 6, 1);
  }
}

// Runs r = 1 + i/32, 2 + i/16, ... of the table: first entry and the steps per unit.
struct Run {
  int start, whole, steps;
};
// The steps get coarser as the arctangent flattens. Starts and step counts must match the offsets
// and factors in the switch of FirstQuadrant.
constexpr Run kRuns[] = {{0, 0, 64}, {64, 1, 32}, {96, 2, 16}, {112, 3, 8}, {120, 4, 4},
                         {124, 5, 4}, {128, 6, 2}, {130, 7, 2}, {132, 8, 2}};

std::array<unsigned char, 141> BuildHueTable() {
  std::array<unsigned char, 141> t{};
  for (const Run& run : kRuns)
    for (int i = 0; i < run.steps; ++i) {
      const double r = run.whole + double(i) / run.steps;
      // The small lift keeps exact angles such as atan(1) = 45 from falling to 44.
      t[run.start + i] = static_cast<unsigned char>(std::floor(std::atan(r) * 180.0 / M_PI + 1e-9));
    }
  return t;
}

// Returns the angle whose tangent is a / b, in whole degrees from 0 to 90. Steep ratios come from
// the thresholds, the rest from the table. For a = 30 and b = 20, d is 1 and the index 64 + 10 *
// 32 / 20 = 80, which stands for 1.5 and yields 56. b must not be zero; TQHueAngle handles that
// case before calling.
int FirstQuadrant(int a, int b) {
  const int d = a / b;
  if (d >= 120) return 90;
  if (d >= 39) return 89;
  if (d >= 23) return 88;
  if (d > 16) return 87;
  if (d >= 13) return 86;
  if (d > 10) return 85;
  if (d >= 9) return 84;
  const unsigned char* t = TQHueAngleTable();
  switch (d) {
    case 0: return t[a * 64 / b];
    case 1: return t[64 + ((a - b) * 32) / b];
    case 2: return t[96 + ((a - 2 * b) * 16) / b];
    case 3: return t[112 + ((a - 3 * b) * 8) / b];
    case 4: return t[120 + ((a - 4 * b) * 4) / b];
    case 5: return t[124 + ((a - 5 * b) * 4) / b];
    case 6: return t[128 + (2 * a - 12 * b) / b];
    case 7: return t[130 + (2 * a - 14 * b) / b];
    default: return t[132 + (2 * a - 16 * b) / b];
  }
}

}  // namespace

int TQIsqrtRound(int v) {
  if (v <= 0) return 0;
  // One more digit pair than v has, then rounded by that first decimal digit.
  const int64_t scaled = static_cast<int64_t>(v) * 100;
  // The floating-point root is only a first guess, which the two loops make exact. For v = 3, s is
  // 17 and the result 2; for v = 2, s is 14 and the result 1.
  int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(scaled)));
  while (s * s > scaled) --s;
  while ((s + 1) * (s + 1) <= scaled) ++s;
  return static_cast<int>((s + 5) / 10);
}

const unsigned char* TQHueAngleTable() {
  static const std::array<unsigned char, 141> table = BuildHueTable();
  return table.data();
}

// Angles start at the positive y axis and grow towards positive x, so (30, 30) gives 45, (30, -30)
// gives 135 and (-30, -30) gives 225.
int TQHueAngle(int x, int y) {
  if (x == 0 && y == 0) return -100;
  if (y == 0) return x > 0 ? 90 : 270;
  if (x == 0) return y > 0 ? 0 : 180;
  const int e = FirstQuadrant(std::abs(x), std::abs(y));
  // A tiny negative x can give e = 0. Returning 360 then would index one past the 360 hue bins.
  if (y > 0) return x > 0 ? e : (e == 0 ? 0 : 360 - e);
  return x > 0 ? 180 - e : 180 + e;
}

void TQAutoFix_FaceStats(QORImageYCC24* ycc, QORAutoFixState* state, const std::vector<QORFacePosition>& faces) {
  QORAutoFixAnalysis& a = state->analysis;
  const int count = std::min<int>(static_cast<int>(faces.size()), QORAutoFixAnalysis::kMaxFaces);
  a.faceCount = count;
  const int w = ycc->GetWidth(), h = ycc->GetHeight();
  // The scale follows the dimension that shrank more; a face image of unknown size is taken
  // to be the analysis image itself.
  double scale = 1.0;
  const int fw = state->faceImageWidth, fh = state->faceImageHeight;
  if (fw > 0 && fh > 0) scale = w / fw >= h / fh ? double(w) / fw : double(h) / fh;
  const auto* pixels = static_cast<const uint8_t*>(ycc->GetImagePtr());
  for (int f = 0; f < count; ++f) {
    const QORFacePosition& q = faces[f];
    QORAutoFixFace& face = a.faces[f];
    face.weight = 100;
    const QORPoint corners[4] = {q.p0, q.p1, q.p2, q.p3};
    // The corners are kept as given, in face image coordinates, before the narrowing and scaling
    // below.
    for (int k = 0; k < 4; ++k) face.corners[k] = {static_cast<int16_t>(corners[k].x), static_cast<int16_t>(corners[k].y)};
    // Moves p2 and p3 towards each other by a third of their edge each, so x values of 0 and 90
    // become 30 and 60 and the sampled shape narrows at that end.
    const QORPoint pull((q.p3.x - q.p2.x) / 3, (q.p3.y - q.p2.y) / 3);
    QORPoint p[4] = {q.p0, q.p1, QORPoint(q.p2.x + pull.x, q.p2.y + pull.y), QORPoint(q.p3.x - pull.x, q.p3.y - pull.y)};
    for (QORPoint& pt : p) {
      // The inner max keeps the upper bound from going negative for an image one pixel wide, since
      // std::clamp needs its low bound not to exceed its high one.
      pt.x = std::clamp(static_cast<int>(pt.x * scale), 0, std::max(0, w - 2));
      pt.y = std::clamp(static_cast<int>(pt.y * scale), 0, std::max(0, h - 2));
    }
    int left = p[0].x, right = p[0].x, top = p[0].y, bottom = p[0].y;
    for (const QORPoint& pt : p) {
      left = std::min(left, pt.x);
      right = std::max(right, pt.x);
      top = std::min(top, pt.y);
      bottom = std::max(bottom, pt.y);
    }
    // One unusable face ends the measurement of all the remaining ones, as the exception leaves
    // the loop for the handler in TQAutoFix_SenseSegments.
    if (bottom - top < 1) throw QORException(QORException::QOREX_NO_RESULT);
    int lumaMax = 0, lumaMin = 255, cbMax = 0, cbMin = 255, crMax = 0, crMin = 255;
    int64_t lumaSum = 0, cbSum = 0, crSum = 0, inside = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        const QORPoint pt(x, y);
        // The outline runs p0, p1, p3, p2, since p3 lies diagonally opposite p0. Each edge is
        // passed in that same direction, because a reversed edge would swap its right side.
        if (!TQQuadrangle_IsPointRightSide(&pt, &p[0], &p[1]) || !TQQuadrangle_IsPointRightSide(&pt, &p[1], &p[3]) ||
            !TQQuadrangle_IsPointRightSide(&pt, &p[3], &p[2]) || !TQQuadrangle_IsPointRightSide(&pt, &p[2], &p[0]))
          continue;
        const uint8_t* px = pixels + static_cast<ptrdiff_t>(y) * ycc->GetStride() + x * 3;
        const int Y = px[0], cb = px[1] - 128, cr = px[2] - 128;
        lumaMax = std::max(lumaMax, Y);
        lumaMin = std::min(lumaMin, Y);
        cbMax = std::max(cbMax, cb);
        cbMin = std::min(cbMin, cb);
        crMax = std::max(crMax, cr);
        crMin = std::min(crMin, cr);
        lumaSum += Y;
        cbSum += cb;
        crSum += cr;
        ++inside;
      }
    // Also protects the three divisions by inside below.
    if (inside == 0) throw QORException(QORException::QOREX_NO_RESULT);
    face.lumaMax = lumaMax;
    face.lumaMin = lumaMin;
    face.lumaMean = static_cast<int32_t>(lumaSum / inside);
    face.cbMax = cbMax;
    face.cbMin = cbMin;
    face.cbMean = static_cast<int32_t>(cbSum / inside);
    face.crMax = crMax;
    face.crMin = crMin;
    face.crMean = static_cast<int32_t>(crSum / inside);
  }
}

void TQAutoFix_SenseSegments(QORImagesRAW8_0* rgbImage, QORImageYCC24* yccImage, QORAutoFixState* state,
                             const std::vector<QORFacePosition>& faces) {
  if (!rgbImage || !yccImage || !state || !rgbImage->GetImagePtr() || !yccImage->GetImagePtr() ||
      rgbImage->GetWidth() < 1 || rgbImage->GetHeight() < 1 || yccImage->GetWidth() < 1 || yccImage->GetHeight() < 1)
    throw QORException(QORException::QOREX_PARAMETER);
  // Clears the results of an earlier image, so a failure further down cannot leave them behind.
  state->analysis = QORAutoFixAnalysis{};
  try {
    auto work = std::make_unique<HistogramSet>();
    TQAutoFix_AnalyzeRegions(*work, *rgbImage, *yccImage, state->analysis);
    const QORAutoFixCell& whole = state->analysis.cells[0];
    // An image of a single luma has both levels equal and ends here, before the faces are looked
    // at.
    if (whole.extremes[QORAutoFixCell::HighlightLuma] <= whole.extremes[QORAutoFixCell::ShadowLuma])
      throw QORException(QORException::QOREX_NO_RESULT);
    TQAutoFix_FaceStats(yccImage, state, faces);
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
    // A recoverable failure returns normally, so callers must read this flag. It is cleared here
    // but not set on success.
    state->decision.analysisValid = 0;
  } catch (const std::bad_alloc&) {
    throw QORException(QORException::QOREX_MEMORY);
  } catch (...) {
    throw QORException(QORException::QOREX_UNEXPECTED);
  }
}
