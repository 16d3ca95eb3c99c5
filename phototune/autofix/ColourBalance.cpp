/*
 * Removes a colour cast in four stages that share state->colourBalance and depend on each other in
 * order. The pre-correction normalises brightness and stores the mapped face and cell highlight
 * colours. The estimate then either stores a marker, as it does whenever faces exist, or derives a
 * white and a skin colour and scores a grid of channel transforms against reference ellipses. The
 * temperature and the measured skin give a YCbCr matrix with luma weights, and the adaptation
 * white is chosen last because it is judged on skin that has passed through that matrix.
 */
#include "phototune/autofix/ColourBalance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "phototune/autofix/AutoFixHandlers.h"
#include "phototune/autofix/ColourAdaptation.h"
#include "phototune/autofix/GamutToneMap.h"
#include "phototune/image/QORException.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB8.h"

namespace {

struct LocusRow {
  int kelvin;
  double cb, cr;
};
// Rows must ascend in kelvin, because TQColourBalance_LocusPoint takes the first row that is not
// below the temperature. Chroma is centred on zero, with 5500 K as the neutral point.
constexpr LocusRow kLocus[7] = {{3000, -32.17, 25.8},        {4000, -19.0053, 15.40767},
                                {5000, -5.83098, 5.029829},  {5500, 0, 0},
                                {6000, 5, -6},               {7000, 13, -18},
                                {8000, 21, -30}};

// Reference skin by 1000 K segment: start value and change over the segment.
struct SkinSegment {
  double r, dr, g, dg, b, db;
};
// Each segment ends where the next one starts, for example 153.89 - 16.52 = 137.37 in red, so the
// skin colour does not jump at 4000, 5000, 6000 or 7000 K.
constexpr SkinSegment kSkin[5] = {
    {153.8946198, -16.5198975, 80.30608125, 4.66024475, 17.51301675, 22.71882275},
    {137.3747223, -15.352878, 84.966326, 0.35972, 40.2318395, 12.532524},
    {122.0218443, -10.731429, 85.326046, -2.10428075, 52.7643635, 16.04997075},
    {111.2904153, -3.6882035, 83.22176525, -0.55039625, 68.81433425, 15.87967725},
    {107.6022118, -1.7018085, 82.671369, 0.32134075, 84.6940115, 6.524834}};

// The bright and dark colours are the foci of an ellipse and the threshold bounds the summed
// distance to both. It has to exceed the distance between the foci: at 3000 K the skin foci lie
// about 100.3 apart and the threshold is 101.
struct Reference {
  int kelvin;
  int brightSkin[3], darkSkin[3], skinThreshold;
  int brightNeutral[3], darkNeutral[3], neutralThreshold;
};
constexpr Reference kReferences[6] = {
    {3000, {240, 123, 28}, {154, 72, 20}, 101, {230, 179, 104}, {121, 79, 33}, 165},
    {4000, {227, 130, 66}, {138, 76, 43}, 108, {212, 186, 157}, {107, 86, 65}, 172},
    {5000, {212, 132, 87}, {123, 78, 56}, 109, {198, 189, 180}, {94, 87, 81}, 176},
    {6000, {200, 129, 107}, {112, 75, 72}, 109, {186, 188, 203}, {85, 86, 99}, 178},
    {7000, {191, 123, 120}, {105, 73, 84}, 107, {178, 185, 218}, {78, 83, 112}, 178},
    {8000, {190, 125, 129}, {104, 74, 91}, 108, {176, 186, 227}, {76, 84, 120}, 178}};

// Accepts exact table keys only and does not interpolate, so 5500 would throw.
const Reference& ReferenceFor(int kelvin) {
  for (const Reference& r : kReferences)
    if (r.kelvin == kelvin) return r;
  throw QORException(QORException::QOREX_UNEXPECTED);
}

// Chroma comes out centred on zero, without the 128 offset that image bytes carry.
void RgbToYcc(double r, double g, double b, double& Y, double& Cb, double& Cr) {
  Y = 0.299 * r + 0.587 * g + 0.114 * b;
  Cb = 0.5 * b - 0.1687 * r - 0.3312 * g;
  Cr = 0.5 * r - 0.4187 * g - 0.0813 * b;
}

// Fractions are cut towards zero and nothing is clamped, so strong chroma can put r, g or b
// outside 0..255.
void StoreRgb(QORColourBalance::ColourRGB& c) {
  c.r = static_cast<int>(c.luma + 1.401978 * c.cr);
  c.g = static_cast<int>(c.luma - 0.34412 * c.cb - 0.71411 * c.cr);
  c.b = static_cast<int>(c.luma + 1.771973 * c.cb);
}

// The brightness normalisation of the pre-correction as a colour mapping.
struct Precorrection {
  // Index and value are both luma in 8.8 fixed point, that is luma times 256.
  std::vector<int32_t> table;
  const GamutCusps* cusps;

  // Only the luma of the gamut tone map is used; the chroma follows 40 percent of the relative
  // brightening. Luma 100 going to 150 gives k = 1.2, so a Cb of -20 becomes -24.
  void Map(double Y, double Cb, double Cr, double& outY, double& outCb, double& outCr) const {
    double y = Y, cb = Cb, cr = Cr;
    TQGamutToneMap(*cusps, table.data(), y, cb, cr);
    // A black pixel has no brightening to follow; its chroma stays.
    const double k = Y > 0.0 ? 0.4 * y / Y + 0.6 : 1.0;
    // floor after adding 0.5 rounds negative chroma to the nearest integer too, which a plain cast
    // would not.
    outY = std::floor(y + 0.5);
    outCb = std::floor(k * Cb + 0.5);
    outCr = std::floor(k * Cr + 0.5);
  }
};

// The clamp comes first because casting a double that does not fit uint8_t is undefined behaviour.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// faces[0] is read even for a count of zero, so the caller checks faceCount first.
int SmallestFaceLuma(const QORAutoFixAnalysis& an) {
  const int faces = std::clamp<int>(an.faceCount, 0, QORAutoFixAnalysis::kMaxFaces);
  int smallest = an.faces[0].lumaMean;
  for (int i = 1; i < faces; ++i) smallest = std::min<int>(smallest, an.faces[i].lumaMean);
  return smallest;
}

// Cuts towards zero, so adding 0.5 beforehand rounds to the nearest integer only for values of
// zero or more: -3.7 + 0.5 gives -3.
int Truncated(double v) { return static_cast<int>(v); }

// The distance of a point from the polyline of the daylight locus, by its two nearest
// locus points.
double LocusOffset(double cb, double cr) {
  double d[7];
  for (int i = 0; i < 7; ++i) d[i] = std::hypot(cb - kLocus[i].cb, cr - kLocus[i].cr);
  int first = 0;
  for (int i = 1; i < 7; ++i)
    if (d[i] < d[first]) first = i;
  // Has to differ from first at the start, otherwise the loop below could never find a smaller
  // distance.
  int second = first == 0 ? 1 : 0;
  for (int i = 0; i < 7; ++i)
    if (i != first && d[i] < d[second]) second = i;
  const double e = std::hypot(kLocus[first].cb - kLocus[second].cb, kLocus[first].cr - kLocus[second].cr);
  // The two distances add up to at least e, so the result is 0 on the segment between the points
  // and grows away from it. It is an excess path length, not a perpendicular distance.
  return d[first] + d[second] - e;
}

struct Histograms {
  long count[256] = {};
  // Centred chroma summed per luma level, so that dividing by count gives the mean chroma of that
  // level.
  long sumCb[256] = {}, sumCr[256] = {};
  std::vector<long> chroma = std::vector<long>(256 * 256);  // [Cr + 128][Cb + 128]
  long pixels = 0;
};

// Adds to the counters without clearing them, so h has to be freshly constructed. Rows are located
// by stride because they may be longer than three bytes per pixel.
void Measure(QORImageYCC24* ycc, Histograms& h) {
  const int w = ycc->GetWidth(), ht = ycc->GetHeight(), stride = ycc->GetStride();
  const uint8_t* base = static_cast<const uint8_t*>(ycc->GetImagePtr());
  for (int y = 0; y < ht; ++y) {
    const uint8_t* p = base + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x, p += 3) {
      h.count[p[0]]++;
      h.sumCb[p[0]] += p[1] - 128;
      h.sumCr[p[0]] += p[2] - 128;
      h.chroma[p[2] * 256 + p[1]]++;
    }
  }
  h.pixels = static_cast<long>(w) * ht;
}

// Quantised colours of one marked population with their pixel counts.
class ColourList {
public:
  ColourList() : m_counts(64 * 64 * 64) {}
  // Keeps the top six bits of each channel: 200 to 203 share a bin and come back from Entries as
  // 200. This bounds the length of the lists that the search walks for its candidates.
  void Add(int r, int g, int b) { m_counts[((r >> 2) * 64 + (g >> 2)) * 64 + (b >> 2)]++; }
  std::vector<QORColourCount> Entries() const {
    std::vector<QORColourCount> out;
    for (int i = 0; i < 64 * 64 * 64; ++i)
      if (m_counts[i]) out.push_back({(i >> 12) << 2, ((i >> 6) & 63) << 2, (i & 63) << 2, m_counts[i]});
    return out;
  }

private:
  std::vector<long> m_counts;
};

// One candidate transform of the search: per channel (x g + o) >> 10.
struct Transform {
  int gain[3], offset[3];
  // A gain of 1024 means a factor of one. Gain 962 with offset -20480 takes 200 to (192400 -
  // 20480) >> 10 = 167. Results are not clamped and may leave 0..255.
  int Apply(int c, int x) const { return (x * gain[c] + offset[c]) >> 10; }
};

// The ellipse test of one colour against two foci; the bounding sphere is tried first
// (the two distances add up to at least twice the distance from the foci's middle), so
// most colours cost no square root.
struct Ellipse {
  double a[3], b[3], mid[3];
  double reach2;  // squared radius beyond which no colour can pass
  int threshold;

  Ellipse(const int* bright, const int* dark, int th) : threshold(th) {
    for (int i = 0; i < 3; ++i) {
      a[i] = bright[i];
      b[i] = dark[i];
      mid[i] = (bright[i] + dark[i]) / 2.0;
    }
    // Truncation takes less than 1 from each distance, so the true sum of a passing colour stays
    // below th + 2. Half of that is the furthest it can lie from the middle, so the quick
    // rejection drops nothing that the full test would accept.
    const double r = (th + 2) / 2.0;
    reach2 = r * r;
  }
  bool Holds(const int* c) const {
    double m = 0;
    for (int i = 0; i < 3; ++i) m += (c[i] - mid[i]) * (c[i] - mid[i]);
    if (m > reach2) return false;
    double da = 0, db = 0;
    for (int i = 0; i < 3; ++i) {
      da += (c[i] - a[i]) * (c[i] - a[i]);
      db += (c[i] - b[i]) * (c[i] - b[i]);
    }
    return Truncated(std::sqrt(da)) + Truncated(std::sqrt(db)) <= threshold;
  }
};

// Adds to counts without resetting them, which lets the search put neutral hits on top of skin
// hits. One colour may count for several ellipses.
void Count(const Transform& t, const std::vector<QORColourCount>& list, const Ellipse* ellipses,
           int n, long* counts) {
  for (const QORColourCount& e : list) {
    const int c[3] = {t.Apply(0, e.r), t.Apply(1, e.g), t.Apply(2, e.b)};
    for (int k = 0; k < n; ++k)
      if (ellipses[k].Holds(c)) counts[k] += e.count;
  }
}

}  // namespace

// Blends between the colour and its matrix product by the weight of the incoming luma: 0 leaves
// the colour alone, 1 applies the matrix in full.
void TQColourBalance_ApplyMatrix(const double m[9], const double weights[256], double c[3]) {
  const double w = weights[std::clamp(static_cast<int>(c[0]), 0, 255)];
  // Each row reads the old c, so the results are gathered here before they replace it.
  double out[3];
  for (int row = 0; row < 3; ++row)
    out[row] = c[row] + (m[3 * row] * c[0] + m[3 * row + 1] * c[1] + m[3 * row + 2] * c[2] - c[row]) * w;
  std::copy(out, out + 3, c);
}

void TQColourBalance_ReferenceSkin(int kelvin, double rgb[3]) {
  if (kelvin <= 3000) {
    rgb[0] = kSkin[0].r;
    rgb[1] = kSkin[0].g;
    rgb[2] = kSkin[0].b;
    return;
  }
  // Subtracting 3001 keeps a boundary in the lower segment: 4000 gives segment 0 with g = 1, and
  // 4001 gives segment 1 with g = 0.001. Above 8000 both values are capped, which holds the 8000 K
  // colour.
  const int segment = std::min((kelvin - 3001) / 1000, 4);
  const double g = std::min((kelvin - (3000 + 1000 * segment)) / 1000.0, 1.0);
  const SkinSegment& s = kSkin[segment];
  rgb[0] = s.r + s.dr * g;
  rgb[1] = s.g + s.dg * g;
  rgb[2] = s.b + s.db * g;
}

void TQColourBalance_LocusPoint(int kelvin, double& Cb, double& Cr) {
  if (kelvin <= kLocus[0].kelvin) {
    Cb = kLocus[0].cb;
    Cr = kLocus[0].cr;
    return;
  }
  // Interpolates by the actual gap between rows, since the 5500 row makes the spacing uneven. For
  // 4500, t is 0.5 and Cb about -12.42. Temperatures beyond either end get the end point.
  for (int i = 1; i < 7; ++i) {
    if (kelvin <= kLocus[i].kelvin) {
      const double t = double(kelvin - kLocus[i - 1].kelvin) / (kLocus[i].kelvin - kLocus[i - 1].kelvin);
      Cb = kLocus[i - 1].cb + t * (kLocus[i].cb - kLocus[i - 1].cb);
      Cr = kLocus[i - 1].cr + t * (kLocus[i].cr - kLocus[i - 1].cr);
      return;
    }
  }
  Cb = kLocus[6].cb;
  Cr = kLocus[6].cr;
}

// Averages the chroma of cells within 50 luma levels of the brightest, with weights rising
// linearly. With a maximum of 240 and a minimum of 150 the ramp starts at 190, so a cell at 215
// counts half.
QORColourBalance::Colour TQColourBalance_HighlightWhite(const QORColourBalance& balance) {
  int A = balance.cellHighlight[0].luma, B = A;
  for (const auto& c : balance.cellHighlight) {
    A = std::max<int>(A, c.luma);
    B = std::min<int>(B, c.luma);
  }
  const int t = std::max(A - 50, B);
  double sum = 0, cb = 0, cr = 0;
  for (const auto& c : balance.cellHighlight) {
    // When all cells have the same luma, t equals A, but the first branch catches them before the
    // division by zero.
    const double w = c.luma >= A ? 1.0 : c.luma > t ? double(c.luma - t) / (A - t) : 0.0;
    sum += w;
    cb += w * c.cb;
    cr += w * c.cr;
  }
  QORColourBalance::Colour white;
  white.luma = A;
  if (sum > 0.1) {
    white.cb = Truncated(cb / sum + 0.5);
    white.cr = Truncated(cr / sum + 0.5);
  }
  return white;
}

int TQColourBalance_CellConfidence(const QORAutoFixAnalysis& analysis) {
  int s = 0;
  // Starts at 1 because the grid cells follow cell 0, which TQColourBalance_Precorrect reads for
  // the picture as a whole.
  for (int c = 1; c < QORAutoFixAnalysis::kCells; ++c) {
    const QORAutoFixCell& cell = analysis.cells[c];
    const int r = cell.rgb[QORAutoFixCell::R].mean, g = cell.rgb[QORAutoFixCell::G].mean,
              b = cell.rgb[QORAutoFixCell::B].mean;
    // Ties pass, so a flat grey cell counts as well as a blue one.
    if (b >= r && b >= g && cell.ycc[QORAutoFixCell::Y].variance < 100)
      s += cell.ycc[QORAutoFixCell::Y].mean;
  }
  // Two matching cells with mean luma 60 and 50 give 100 - 55 = 45. The cap at 200 keeps the
  // result from falling below 0.
  return 100 - std::min(s, 200) / 2;
}

void TQColourBalance_Precorrect(QORImageYCC24* yccImage, QORImageYCC24* outImage, QORAutoFixState* state) {
  if (!yccImage || !outImage || !state) throw QORException(QORException::QOREX_PARAMETER);
  QORColourBalance& cb = state->colourBalance;
  const QORAutoFixAnalysis& an = state->analysis;
  const int a = an.cells[0].extremes[QORAutoFixCell::HighlightLuma];
  // A picture without any highlight has no brightness to normalise by.
  if (a <= 0) throw QORException(QORException::QOREX_NO_RESULT);
  // Raises the highlight to 245 but never lowers it: 196 gives 1.25, while 245 or more gives 1.
  const double s = double(std::max(a, 245)) / a;

  // The luma that should land on 130. The default of 130 makes g at least 130, and map then
  // returns its input unchanged.
  const double f = an.faceCount > 0 ? SmallestFaceLuma(an)
                   : state->decision.type == kSceneDark ? state->decision.keyColour.luma
                                                        : 130.0;
  const double g = f * s;
  // Two straight pieces that meet at (g, 130) and end at (255, 255). For g = 100, luma 50 becomes
  // 65 and 100 becomes 130. Since g above 130 returns early, the curve never darkens and 255 - g
  // stays at least 125.
  auto map = [g](double y) {
    if (g > 130.0) return y;
    if (y < g) return y * 130.0 / g;
    const double l = 125.0 / (255.0 - g);
    return y * l + (255.0 - 255.0 * l);
  };
  Precorrection pre{std::vector<int32_t>(QORAutoFixCurves::kCurveSize),
                    &TQGamutCusps_ForEngine(state->engineColorSpace)};
  // The highlight scale is applied before the map. With s = 1.25 and g = 100, entry 25600 (luma
  // 100) scales to 125, maps to about 150.16 and is stored as 38441.
  for (int i = 0; i < QORAutoFixCurves::kCurveSize; ++i)
    pre.table[i] = Truncated(256.0 * std::clamp(map(std::clamp(i / 256.0 * s, 0.0, 255.0)), 0.0, 255.0) + 0.5);

  // The loop below rewrites outImage in place, so its pixels have to be there first.
  TQConv_YCC24ToYCC24(yccImage, outImage);
  const int w = outImage->GetWidth(), h = outImage->GetHeight(), stride = outImage->GetStride();
  uint8_t* base = static_cast<uint8_t*>(outImage->GetImagePtr());
  for (int y = 0; y < h; ++y) {
    uint8_t* p = base + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x, p += 3) {
      double Y, Cb, Cr;
      pre.Map(p[0], p[1] - 128.0, p[2] - 128.0, Y, Cb, Cr);
      p[0] = Byte(Y);
      p[1] = Byte(Cb + 128.0);
      p[2] = Byte(Cr + 128.0);
    }
  }

  // This count comes from the decision, whereas the brightness target above used the one in the
  // analysis. Colours are appended, so faceColours is expected to be empty on entry; once filled,
  // it makes the estimate skip its search.
  const int faces = std::clamp<int>(state->decision.faceCount, 0, QORAutoFixAnalysis::kMaxFaces);
  for (int i = 0; i < faces; ++i) {
    const auto& fc = state->decision.faceColour[i];
    double Y, Cb, Cr;
    pre.Map(fc.luma, fc.cb, fc.cr, Y, Cb, Cr);
    cb.faceColours.push_back({Truncated(Y), Truncated(Cb), Truncated(Cr)});
  }
  // The cell highlights take the same mapping as the pixels, so the white derived from them fits
  // the pre-corrected picture.
  for (int c = 0; c < 36; ++c) {
    const int32_t* e = an.cells[1 + c].extremes;
    double Y, Cb, Cr;
    pre.Map(e[QORAutoFixCell::HighlightLuma], e[QORAutoFixCell::HighlightCb],
            e[QORAutoFixCell::HighlightCr], Y, Cb, Cr);
    cb.cellHighlight[c] = {Truncated(Y), Truncated(Cb), Truncated(Cr)};
  }
}

// Tries 9 x 10 x 9 offsets with 5 x 4 x 4 gains, 64,800 transforms, and lets each accepted one
// vote for the temperatures whose ellipses catch the transformed colours. The result is the mean
// weighted by votes: 100 for 6000 and 300 for 7000 give 6750. temperatureCount must not exceed 3,
// the size of the vote arrays.
int TQColourBalance_SearchTemperature(const QORTemperatureSearch& s,
                                      const std::vector<QORColourCount>& skinLike,
                                      const std::vector<QORColourCount>& neutral) {
  std::vector<Ellipse> skinEllipses, neutralEllipses;
  for (int k = 0; k < s.temperatureCount; ++k) {
    const Reference& r = ReferenceFor(s.temperatures[k]);
    skinEllipses.emplace_back(r.brightSkin, r.darkSkin, r.skinThreshold);
    neutralEllipses.emplace_back(r.brightNeutral, r.darkNeutral, r.neutralThreshold);
  }
  static constexpr int kRedGain[5] = {102, 532, 962, 1392, 1822};
  static constexpr int kGreenGain[4] = {102, 655, 1208, 1761};
  static constexpr int kBlueGain[4] = {102, 594, 1086, 1578};

  long totals[3] = {};
  bool accepted = false;
  Transform t{};
  for (int ro = 0; ro < 9; ++ro)
    for (int go = 0; go < 10; ++go)
      for (int bo = 0; bo < 9; ++bo)
        for (int rg : kRedGain)
          for (int gg : kGreenGain)
            for (int bg : kBlueGain) {
              t = {{rg, gg, bg}, {-20480 + 4812 * ro, -20480 + 4301 * go, -20480 + 4812 * bo}};
              const int R = t.Apply(0, s.skinR), G = t.Apply(1, s.skinG), B = t.Apply(2, s.skinB);
              const int Y = Truncated(0.299 * R + 0.587 * G + 0.114 * B);
              // The tests on the single skin colour come first because they are cheap and spare
              // rejected candidates the walk through the colour lists.
              if (std::abs(Y - s.skinLuma) > 60) continue;
              const int Cb = Truncated(0.5 * B - 0.3312 * G - 0.1687 * R);
              const int Cr = Truncated(0.5 * R - 0.4187 * G - 0.0813 * B);
              const int da = Truncated(std::hypot(Cb - s.anchorCb, Cr - s.anchorCr));
              const int db = Truncated(std::hypot(Cb - s.locusCb, Cr - s.locusCr));
              // An ellipse in the chroma plane with the anchor and the locus point as foci; the 5
              // is the slack allowed beyond the distance between them.
              if (da + db > s.locusDistance + 5) continue;
              long counts[3] = {};
              Count(t, skinLike, skinEllipses.data(), s.temperatureCount, counts);
              // Dropped before the neutrals are counted, so neutral colours cannot vote without a
              // skin hit.
              if (std::all_of(counts, counts + s.temperatureCount, [](long c) { return c == 0; })) continue;
              Count(t, neutral, neutralEllipses.data(), s.temperatureCount, counts);
              accepted = true;
              for (int k = 0; k < s.temperatureCount; ++k) totals[k] += counts[k];
            }
  if (!accepted) return 5500;
  double weighted = 0, sum = 0;
  for (int k = 0; k < s.temperatureCount; ++k) {
    weighted += double(totals[k]) * s.temperatures[k];
    sum += double(totals[k]);
  }
  // An accepted transform has at least one hit, so sum is above zero here.
  return Truncated(weighted / sum + 0.5);
}

// Relies on TQColourBalance_Precorrect having run: faceColours selects the branch and
// cellHighlight supplies the white.
void TQColourBalance_EstimateTemperature(QORImagesRAW8_0* rgbImage, QORImageYCC24* yccImage,
                                         QORAutoFixState* state) {
  if (!rgbImage || !yccImage || !state) throw QORException(QORException::QOREX_PARAMETER);
  QORColourBalance& cb = state->colourBalance;
  Histograms hist;
  Measure(yccImage, hist);

  if (!cb.faceColours.empty()) {
    double fcb = 0, fcr = 0;
    for (const auto& f : cb.faceColours) {
      fcb += f.cb;
      fcr += f.cr;
    }
    fcb /= cb.faceColours.size();
    fcr /= cb.faceColours.size();
    long passed = 0;
    bool bluer = false;
    // Walks down from 254, leaving out 255, until more than one percent of the pixels has been
    // seen. With a million pixels it stops once passed exceeds 10,000, and the level that crosses
    // the limit still counts whole.
    for (int l = 254; l >= 0 && passed * 100 <= hist.pixels; --l) {
      passed += hist.count[l];
      if (hist.count[l] == 0) continue;
      // One bright level that is on average bluer and less red than the faces is enough to set the
      // marker.
      if (hist.sumCb[l] / hist.count[l] > fcb && hist.sumCr[l] / hist.count[l] < fcr) bluer = true;
    }
    cb.colourTemperature = bluer ? QORColourBalance::kFacesPresent : QORColourBalance::kNoEstimate;
    return;
  }

  QORColourBalance::Colour white = TQColourBalance_HighlightWhite(cb);
  const double q = LocusOffset(white.cb, white.cr);
  // A white close to the daylight locus keeps its chroma and a distant one becomes neutral; in
  // between it fades, so q = 10 halves it.
  const double pull = q < 5 ? 1.0 : q > 15 ? 0.0 : 1.0 - (q - 5) * 0.1;
  white.cb = Truncated(white.cb * pull);
  white.cr = Truncated(white.cr * pull);
  cb.white.luma = white.luma;
  cb.white.cb = white.cb;
  cb.white.cr = white.cr;
  StoreRgb(cb.white);

  // Skin-like chroma window beside the white.
  long n = 0;
  double sumCb = 0, sumCr = 0;
  // A 7 x 7 block of chroma values, redder and less blue than the white. The limits keep the index
  // inside the histogram.
  for (int cr = std::max(-128, white.cr + 19); cr <= std::min(127, white.cr + 25); ++cr)
    for (int cbv = std::max(-128, white.cb - 20); cbv <= std::min(127, white.cb - 14); ++cbv) {
      const long c = hist.chroma[(cr + 128) * 256 + cbv + 128];
      n += c;
      sumCb += double(c) * cbv;
      sumCr += double(c) * cr;
    }
  // Has to leave here, because the means below divide by n.
  if (n == 0) {
    cb.colourTemperature = QORColourBalance::kNoSkinPixels;
    return;
  }
  const double cbs = sumCb / n, crs = sumCr / n;

  // Marks: 128 near the white's chroma, 255 near the skin-like mean.
  const int w = yccImage->GetWidth(), h = yccImage->GetHeight();
  std::vector<uint8_t> mark(static_cast<size_t>(w) * h);
  long skinN = 0, skinY = 0, skinCb = 0, skinCr = 0;
  const uint8_t* ybase = static_cast<const uint8_t*>(yccImage->GetImagePtr());
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = ybase + static_cast<size_t>(y) * yccImage->GetStride();
    for (int x = 0; x < w; ++x, p += 3) {
      const int pcb = p[1] - 128, pcr = p[2] - 128;
      // Both distances are squared. The skin-like mean lies at least 14 in Cb and 19 in Cr from
      // the white, so the two discs of radius about 5 cannot overlap.
      const double dw = (pcb - white.cb) * (pcb - white.cb) + (pcr - white.cr) * (pcr - white.cr);
      const double ds = (pcb - cbs) * (pcb - cbs) + (pcr - crs) * (pcr - crs);
      uint8_t m = 0;
      if (dw <= 24.0) {
        m = 128;
      } else if (ds <= 25.0) {
        m = 255;
        ++skinN;
        skinY += p[0];
        skinCb += pcb;
        skinCr += pcr;
      }
      mark[static_cast<size_t>(y) * w + x] = m;
    }
  }
  if (skinN > 0) {
    cb.skin.luma = skinY / skinN;
    cb.skin.cb = skinCb / skinN;
    cb.skin.cr = skinCr / skinN;
  } else {
    cb.skin.luma = cb.skin.cb = cb.skin.cr = 0;
  }
  StoreRgb(cb.skin);
  // Also taken when no pixel was marked as skin, since the zeros stored above give black.
  if (cb.skin.r == 0 && cb.skin.g == 0 && cb.skin.b == 0) {
    cb.colourTemperature = QORColourBalance::kSkinBlack;
    return;
  }

  ColourList skinList, neutralList;
  // Marks are indexed by the width of the YCC picture, and the smaller of the two sizes keeps the
  // reads inside both pictures.
  const int rw = std::min(w, rgbImage->GetWidth()), rh = std::min(h, rgbImage->GetHeight());
  const uint8_t* rbase = static_cast<const uint8_t*>(rgbImage->GetImagePtr());
  for (int y = 0; y < rh; ++y) {
    const uint8_t* p = rbase + static_cast<size_t>(y) * rgbImage->GetStride();
    for (int x = 0; x < rw; ++x, p += 3) {
      const uint8_t m = mark[static_cast<size_t>(y) * w + x];
      if (m == 128) neutralList.Add(p[0], p[1], p[2]);
      else if (m == 255) skinList.Add(p[0], p[1], p[2]);
    }
  }

  // The skin locus: the anchor whose distance from neutral is nearest the skin-like
  // colour's, and the point towards its neighbour.
  struct Anchor {
    double cb, cr;
  };
  constexpr Anchor P1{-43.8029, 41.89957}, P2{-17, 22}, P3{0.256888, 10.7845};
  const double m = std::hypot(cbs, crs);
  const int d1 = Truncated(std::fabs(m - std::hypot(P1.cb, P1.cr)));
  // 773 is 17 squared plus 22 squared, the squared length of P2.
  const int d2 = Truncated(std::fabs(m - std::sqrt(773.0)));
  const int d3 = Truncated(std::fabs(m - std::hypot(P3.cb, P3.cr)));
  // num is the smaller of the two distances in den, so t runs from 0 at the anchor to 1 when both
  // are equal. A chroma length of 50 gives d1 = 10, d2 = 22 and t = 0.625; the point is cut to
  // (-27, 29), which lies 20 from the anchor (-43, 41).
  auto along = [](Anchor from, Anchor to, int num, int den) {
    const double t = den == 0 ? 0.0 : 2.0 * num / den;
    return Anchor{from.cb + t * (to.cb - from.cb), from.cr + t * (to.cr - from.cr)};
  };
  QORTemperatureSearch search{};
  search.skinLuma = cb.skin.luma;
  search.skinR = cb.skin.r;
  search.skinG = cb.skin.g;
  search.skinB = cb.skin.b;
  Anchor locus;
  bool lowerConfidence = false;
  // Strong chroma near P1 selects the low temperatures and weak chroma near P3 the high ones;
  // around P2 the nearer neighbour decides. The two cases that lean to P1 also let bluish cells
  // reduce the confidence.
  if (d1 <= d3 && d1 <= d2) {
    locus = along(P1, P2, d1, d1 + d2);
    search.anchorCb = -43, search.anchorCr = 41;
    search.temperatures[0] = 3000, search.temperatures[1] = 4000, search.temperatures[2] = 5000;
    search.temperatureCount = 3;
    lowerConfidence = true;
  } else if (d3 <= d2) {
    locus = along(P3, P2, d3, d3 + d2);
    search.anchorCb = 0, search.anchorCr = 10;
    search.temperatures[0] = 6000, search.temperatures[1] = 7000, search.temperatures[2] = 8000;
    search.temperatureCount = 3;
  } else if (d1 < d3) {
    locus = along(P2, P1, d2, d1 + d2);
    search.anchorCb = -17, search.anchorCr = 22;
    search.temperatures[0] = 5000, search.temperatures[1] = 6000;
    search.temperatureCount = 2;
    lowerConfidence = true;
  } else {
    locus = along(P2, P3, d2, d3 + d2);
    search.anchorCb = -17, search.anchorCr = 22;
    search.temperatures[0] = 6000, search.temperatures[1] = 7000;
    search.temperatureCount = 2;
  }
  search.locusCb = Truncated(locus.cb);
  search.locusCr = Truncated(locus.cr);
  search.locusDistance =
      Truncated(std::hypot(search.locusCb - search.anchorCb, search.locusCr - search.anchorCr));
  cb.cellConfidence = lowerConfidence ? TQColourBalance_CellConfidence(state->analysis) : 100;
  cb.colourTemperature = TQColourBalance_SearchTemperature(search, skinList.Entries(), neutralList.Entries());
}

void TQColourBalance_BuildMatrix(QORAutoFixState* state) {
  if (!state) throw QORException(QORException::QOREX_PARAMETER);
  QORColourBalance& cb = state->colourBalance;
  if (cb.colourTemperature >= QORColourBalance::kNoEstimate) return;

  double ref[3], Yr, Cbr, Crr, Ym, Cbm, Crm;
  TQColourBalance_ReferenceSkin(cb.colourTemperature, ref);
  RgbToYcc(ref[0], ref[1], ref[2], Yr, Cbr, Crr);
  RgbToYcc(cb.skin.r, cb.skin.g, cb.skin.b, Ym, Cbm, Crm);

  // Full strength below the skin's luma, then a straight fall to 0 at 255: with Ym = 155, level
  // 205 gets 0.5. The case for 255 avoids a division by zero.
  for (int i = 0; i < 256; ++i)
    cb.lumaWeights[i] = i < Ym ? 1.0 : Ym >= 255.0 ? 0.0 : (255.0 - i) / (255.0 - Ym);

  double h = 0.0;
  const double nr = std::hypot(Cbr, Crr), nm = std::hypot(Cbm, Crm);
  // Skin already less blue or redder than the reference keeps its chroma. Otherwise h falls from 1
  // at equal hue to 0 at 20 degrees; 10 degrees with a confidence of 50 move the target a quarter
  // of the way.
  if (!(Cbm < Cbr || Crm > Crr) && nr > 0.0 && nm > 0.0) {
    // Rounding can push the cosine just past 1, where acos returns NaN.
    const double cosPhi = std::clamp((Cbr * Cbm + Crr * Crm) / (nr * nm), -1.0, 1.0);
    const double phi = std::acos(cosPhi) * 180.0 / M_PI;
    h = phi > 20.0 ? 0.0 : 1.0 - phi / 20.0;
  }
  const double c = cb.cellConfidence / 100.0;
  const double tCb = (1.0 - c * h) * Cbm + c * h * Cbr;
  const double tCr = (1.0 - c * h) * Crm + c * h * Crr;

  double* M = cb.matrix;
  std::fill(M, M + 9, 0.0);
  // The identity is set first so that the early returns below leave a matrix that changes nothing.
  M[0] = M[4] = M[8] = 1.0;
  // Both vectors share Ym, so the finished matrix shifts the skin's chroma and keeps its luma.
  const double from[3] = {Ym, Cbm, Crm}, to[3] = {Ym, tCb, tCr};
  const double lf = std::sqrt(from[0] * from[0] + from[1] * from[1] + from[2] * from[2]);
  const double lt = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
  if (lf <= 0.0 || lt <= 0.0) return;
  double u[3], v[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = from[i] / lf;
    v[i] = to[i] / lt;
  }
  const double axis[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double sinT = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  // Nearly parallel vectors define no rotation axis, and the next step would divide by almost
  // zero.
  if (sinT < 0.0001) return;
  const double cosT = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  const double k[3] = {axis[0] / sinT, axis[1] / sinT, axis[2] / sinT};
  // The cross-product matrix of the unit axis. Together with its square it gives Rodrigues'
  // formula for the rotation that turns u onto v.
  const double K[9] = {0, -k[2], k[1], k[2], 0, -k[0], -k[1], k[0], 0};
  double K2[9];
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col)
      K2[3 * r + col] = K[3 * r] * K[col] + K[3 * r + 1] * K[3 + col] + K[3 * r + 2] * K[6 + col];
  double R[9];
  for (int i = 0; i < 9; ++i) R[i] = (i % 4 == 0 ? 1.0 : 0.0) + sinT * K[i] + (1.0 - cosT) * K2[i];
  const double lambda = lt / lf;
  double S[9];
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) S[3 * r + col] = (r == col ? 1.0 : 0.0) + (lambda - 1.0) * u[r] * u[col];
  // The stretch S acts first, along u, and R then turns the result onto v, so M times from equals
  // to. In the reverse order the stretch would miss the turned vector.
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col)
      M[3 * r + col] = R[3 * r] * S[col] + R[3 * r + 1] * S[3 + col] + R[3 * r + 2] * S[6 + col];
}

void TQColourBalance_AdaptationWhite(QORAutoFixState* state) {
  if (!state) throw QORException(QORException::QOREX_PARAMETER);
  QORColourBalance& cb = state->colourBalance;
  const int T = cb.colourTemperature;
  if (T >= QORColourBalance::kNoEstimate) return;

  double lcb, lcr;
  TQColourBalance_LocusPoint(T, lcb, lcr);
  // Gives 1 at 5500 K, 0.8 at 8000 K and 0.6 at 3000 K.
  const double r = T > 5500 ? 1.0 - (T - 5500) * 0.2 / 2500.0 : 1.0 - (5500 - T) * 0.4 / 2500.0;

  double Ys, Cbs, Crs;
  RgbToYcc(cb.skin.r, cb.skin.g, cb.skin.b, Ys, Cbs, Crs);
  double tCb = Cbs, tCr = Crs;
  TQSkinChroma_Clamp(tCb, tCr);
  // How far the unadapted skin lies from its clamped chroma; the best candidate has to beat this
  // distance.
  const double d0 = std::hypot(tCb - Cbs, tCr - Crs);
  double after[3] = {Ys, Cbs, Crs};
  TQColourBalance_ApplyMatrix(cb.matrix, cb.lumaWeights, after);

  double best = 1000.0;
  double win[3] = {0, 0, 0};
  // Ten whites from the locus point (i = 0) to nine tenths of the way towards the measured white
  // (i = 9).
  for (int i = 0; i < 10; ++i) {
    const double cand[3] = {std::max(cb.white.luma, 245) * 1.0, (i * cb.white.cb + (10 - i) * lcb) / 10.0,
                            (i * cb.white.cr + (10 - i) * lcr) / 10.0};
    // A candidate has to be bluer and less red than the corrected skin, and the next test wants it
    // more than 15 away in chroma.
    if (!(after[1] < cand[1] && cand[2] < after[2])) continue;
    if (std::hypot(after[1] - cand[1], after[2] - cand[2]) <= 15.0) continue;
    double xyz[3];
    TQYCCToXYZ(cand[0], cand[1], cand[2], xyz);
    double y = after[0], acb = after[1], acr = after[2];
    TQChromaticAdapt_YCC(y, acb, acr, xyz[0], xyz[1], xyz[2], 1.0);
    const double d = std::hypot(acb - tCb, acr - tCr);
    if (d < best) {
      best = d;
      std::copy(cand, cand + 3, win);
    }
  }

  double white[3];
  if (best < d0) {
    const double c = cb.cellConfidence / 100.0;
    // Low confidence pulls the degree back to 1 and the white back to (255, 0, 0). With a
    // confidence of 50, r = 0.8 gives 0.9 and a luma of 245 gives 250.
    cb.adaptationDegree = 1.0 - (1.0 - r) * c;
    white[0] = 255.0 - (255.0 - win[0]) * c;
    white[1] = win[1] * c;
    white[2] = win[2] * c;
  } else {
    cb.adaptationDegree = 1.0;
    white[0] = 255.0;
    white[1] = white[2] = 0.0;
    // Zero weights make TQColourBalance_ApplyMatrix return its input, so the matrix has no effect
    // either.
    std::fill(std::begin(cb.lumaWeights), std::end(cb.lumaWeights), 0.0);
  }
  TQYCCToXYZ(white[0], white[1], white[2], cb.adaptationWhite);
}
