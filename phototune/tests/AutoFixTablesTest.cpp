/*
 * Checks the steps that turn an image analysis into correction tables, and the tables into pixels,
 * mostly against values worked out by hand or recomputed in the test. The curve steps write into a
 * QORAutoFixCurves, which must be Reset first; filling a 3D table from it goes through the curves
 * in 8.8 fixed point, where 65280 is level 255. The local mask and both tables then meet in
 * QORAutoFixState, where the apply step picks a result per pixel. autoFixStrength in that state is
 * also an output: the mask and apply steps set it to 0 when local brightening cannot be done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "phototune/autofix/AutoFixHandlers.h"
#include "phototune/autofix/GamutCusps.h"
#include "phototune/autofix/GamutToneMap.h"
#include "phototune/autofix/LocalLuminanceMap.h"
#include "phototune/autofix/ProduceCurves.h"
#include "phototune/autofix/ProduceTables.h"
#include "phototune/image/ColorTransform.h"
#include "phototune/tests/TestImages.h"

using phototune::test::CodeOf;

namespace {

constexpr int kNoResult = QORException::QOREX_NO_RESULT;

// Builds the 8.8 curve that maps every level to itself. Level v sits at index v * 256, so level
// 255 is index 65280, and the 255 indices above it are held at that value.
std::vector<int32_t> Identity() {
  std::vector<int32_t> c(65536);
  for (int i = 0; i < 65536; ++i) c[i] = std::min(i, 65280);
  return c;
}

}  // namespace

// Hue is an index in whole degrees, with 0 on the positive Cb axis and 90 on the positive Cr axis.
// Opposite hues are complementary colours, so their chroma agrees and their lumas add up to 255:
// 41.2 + 213.8 and 85.9 + 169.1.
TEST(GamutCusps, CheckValuesOfTheSrgbCube) {
  struct Case { int hue; double chroma, luma; };
  const GamutCusps& s = TQGamutCusps_sRGB();
  for (const Case& c : {Case{0, 120.9, 41.2}, Case{90, 120.9, 85.9}, Case{180, 120.9, 213.8},
                        Case{270, 120.9, 169.1}}) {
    EXPECT_NEAR(s.chroma[c.hue], c.chroma, 0.5) << c.hue;
    EXPECT_NEAR(s.luma[c.hue], c.luma, 0.5) << c.hue;
  }
}

// Every cusp is the most saturated colour of its cube's outline at its hue, as the image
// model converts the cube (the generator's arithmetic against the library's), and the
// ranges are those of the two cubes.
TEST(GamutCusps, EveryCuspIsTheOutlinesMostSaturatedColour) {
  struct Space { const GamutCusps& t; bool adobe; double cLo, cHi, lLo, lHi; };
  for (const Space& sp : {Space{TQGamutCusps_sRGB(), false, 113.2, 136.2, 29.1, 225.8},
                          Space{TQGamutCusps_AdobeRGB(), true, 116.1, 222.5, 30.3, 218.8}}) {
    std::vector<double> chroma(360, 0.0), luma(360, 0.0);
    // Each triple names the channel held at 255, the one held at 0 and the one swept between them.
    // {0, 2, 1} runs from red to yellow. Together the six edges form the closed outline through
    // the primaries and secondaries, which touches neither black nor white.
    const int edges[6][3] = {{0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {0, 1, 2}};
    for (const auto& e : edges)
      for (int s = 0; s <= 32768; ++s) {
        double in[3];
        in[e[0]] = 255.0, in[e[1]] = 0.0, in[e[2]] = 255.0 * s / 32768;
        double rgb[3] = {in[0], in[1], in[2]};
        // Both cubes are measured in the YCbCr of sRGB, so the Adobe RGB cusps can lie outside the
        // sRGB cube; that is why their chroma reaches 222.5 where sRGB stops at 136.2.
        if (sp.adobe) TQAdobeRGBTosRGB(in[0], in[1], in[2], &rgb[0], &rgb[1], &rgb[2]);
        const double Y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
        const double Cb = 0.5 * rgb[2] - 0.1687 * rgb[0] - 0.3312 * rgb[1];
        const double Cr = 0.5 * rgb[0] - 0.4187 * rgb[1] - 0.0813 * rgb[2];
        double hue = std::atan2(Cr, Cb) * 180.0 / M_PI;
        if (hue < 0) hue += 360.0;
        // The modulo closes the circle: a hue of 359.97 rounds to 360 and belongs to entry 0.
        const int k = static_cast<int>(std::floor(hue + 0.5)) % 360;
        // The table holds whole degrees only, so a sample more than 0.05 degrees from one is
        // dropped. The 32768 steps per edge are fine enough to leave samples near every degree,
        // which the ASSERT_GT below confirms.
        if (std::fabs(hue - std::floor(hue + 0.5)) > 0.05) continue;
        // Luma is taken from the same sample as the largest chroma, because a cusp is one colour
        // and not two separate maxima.
        if (std::hypot(Cb, Cr) > chroma[k]) chroma[k] = std::hypot(Cb, Cr), luma[k] = Y;
      }
    double cLo = 1e9, cHi = 0, lLo = 1e9, lHi = 0;
    for (int k = 0; k < 360; ++k) {
      ASSERT_GT(chroma[k], 0.0) << k;
      EXPECT_NEAR(sp.t.chroma[k], chroma[k], 0.3) << k << (sp.adobe ? " Adobe RGB" : " sRGB");
      EXPECT_NEAR(sp.t.luma[k], luma[k], 0.3) << k << (sp.adobe ? " Adobe RGB" : " sRGB");
      // The ranges come from the library's table, not from the outline recomputed above, so they
      // check the table a second time against fixed numbers.
      cLo = std::min(cLo, sp.t.chroma[k]), cHi = std::max(cHi, sp.t.chroma[k]);
      lLo = std::min(lLo, sp.t.luma[k]), lHi = std::max(lHi, sp.t.luma[k]);
    }
    EXPECT_NEAR(cLo, sp.cLo, 0.55);
    EXPECT_NEAR(cHi, sp.cHi, 0.55);
    EXPECT_NEAR(lLo, sp.lLo, 0.55);
    EXPECT_NEAR(lHi, sp.lHi, 0.55);
  }
}

TEST(GamutToneMap, HueAngleFromCbTowardsCr) {
  struct Case { int x, y, hue; };
  for (const Case& c : {Case{0, 0, 0}, Case{0, 9, 90}, Case{0, -9, 270}, Case{9, 0, 0}, Case{-9, 0, 180},
                        Case{100, 100, 45}, Case{-100, 100, 135}, Case{-100, -100, 225},
                        Case{100, -100, 315}, Case{400, -1, 0}})
    EXPECT_EQ(TQHueAngleCb(c.x, c.y), c.hue) << c.x << "," << c.y;
}

// The identity curve changes no colour; a darkening curve lowers the luma and keeps the
// chroma; a brightening curve moves greys along the curve and raises no luma or chroma
// of a coloured node less than it was.
TEST(GamutToneMap, CurvesMoveLumaAndKeepTheGamut) {
  const std::vector<int32_t> id = Identity();
  std::vector<int32_t> dark(65536), bright(65536);
  for (int i = 0; i < 65536; ++i) {
    dark[i] = std::min(i, 65280) / 2;
    // An exponent below 1 brightens: level 51 is 0.2 of the range, 0.2 to the power 0.6 is about
    // 0.381, and the result is about level 97. Both ends stay where they are.
    bright[i] = static_cast<int32_t>(65280.0 * std::pow(std::min(i, 65280) / 65280.0, 0.6));
  }
  const GamutCusps& cusps = TQGamutCusps_sRGB();
  // Steps of 51 give six levels per channel and 216 colours, among them the cube's corners and six
  // greys.
  for (int r = 0; r <= 255; r += 51)
    for (int g = 0; g <= 255; g += 51)
      for (int b = 0; b <= 255; b += 51) {
        const double Y0 = 0.299 * r + 0.587 * g + 0.114 * b;
        const double Cb0 = 0.5 * b - 0.1687 * r - 0.3312 * g, Cr0 = 0.5 * r - 0.4187 * g - 0.0813 * b;
        // The tone map rewrites Y, Cb and Cr in place, so they are loaded again before each curve;
        // otherwise the curves would pile up.
        double Y = Y0, Cb = Cb0, Cr = Cr0;
        TQGamutToneMap(cusps, id.data(), Y, Cb, Cr);
        EXPECT_NEAR(Y, Y0, 0.01);
        EXPECT_NEAR(Cb, Cb0, 0.01);
        Y = Y0, Cb = Cb0, Cr = Cr0;
        TQGamutToneMap(cusps, dark.data(), Y, Cb, Cr);
        // Black has no lower luma to go to, so the strict comparison leaves it out. The next
        // darkest colour of the grid, blue at 51, has a luma of about 5.8.
        if (Y0 > 0.5) {
          EXPECT_LT(Y, Y0);
        }
        // Exact equality on doubles is intended: darkening must hand the chroma back untouched,
        // not rescaled by a factor close to 1.
        EXPECT_EQ(Cb, Cb0);
        EXPECT_EQ(Cr, Cr0);
        Y = Y0, Cb = Cb0, Cr = Cr0;
        TQGamutToneMap(cusps, bright.data(), Y, Cb, Cr);
        // The cube's corners lie a little beyond the whole-degree cusps beside them.
        EXPECT_GE(Y, Y0 - 0.25);
        EXPECT_GE(std::hypot(Cb, Cr), std::hypot(Cb0, Cr0) - 0.25);
        if (r == g && g == b) {
          EXPECT_NEAR(Y, bright[static_cast<int>(256 * Y0)] / 256.0, 0.01);
        }
      }
}

TEST(ProduceCurves, NodesStretchAndShadowLine) {
  QORAutoFixCurves set;
  set.Reset();
  // The nodes are 200 apart in 8.8 units, and the expansion fills the 256 curve entries from one
  // node to the next.
  for (int i = 0; i < 256; ++i) set.nodes[i] = i * 200;
  TQAutoFix_ExpandNodes(set);
  EXPECT_EQ(set.curve1[256 * 100], 20000);
  EXPECT_EQ(set.curve1[256 * 100 + 128], 20000 + 100);  // (127 x 20000 + 128 x 20200) / 255 + 0.5
  // The last node has no successor to blend with, so its value holds to the end of the curve.
  EXPECT_EQ(set.curve1[65535], 255 * 200);
  set.Reset();
  // The stretch is a gain of 250 / 200 = 1.25. Level 220 would become 275, so it is held at 65280.
  set.whiteInput = 200, set.whiteOutput = 250;
  TQAutoFix_StretchToWhite(set);
  EXPECT_EQ(set.curve1[200 * 256], 250 * 256);
  EXPECT_EQ(set.curve1[220 * 256], 65280);

  // The line takes the curve's value at the black input to the black output and keeps the top.
  set.Reset();
  TQAutoFix_ShadowLine(set, 20, 8);
  // curve2 is applied to the output of curve1, so the lookup is chained: level 20 passes curve1
  // first and then has to land on level 8.
  EXPECT_NEAR(set.curve2[set.curve1[20 * 256]], 8 * 256, 1);
  EXPECT_EQ(set.curve2[65280], 65280);
  EXPECT_EQ(set.curve2[0], 0);

  // Black input 255, and a curve that saturates at or below the black input: no line
  // exists (a division by zero); curve2 stays the identity.
  for (int from : {255, 100}) {
    // Reset also undoes the saturated curve1 of the previous round. In both rounds curve1 at the
    // black input is already 65280, so the distance left to the top is 0.
    set.Reset();
    for (int i = 100 * 256; i < 65536; ++i) set.curve1[i] = 65280;
    TQAutoFix_ShadowLine(set, from, 5);
    EXPECT_EQ(set.curve2, Identity()) << from;
  }
}

// The strength s blends between the luma and its full target in percent: 100 has the target 130,
// so a strength of 50 gives 100 + 30 / 2 = 115. Dark faces are lifted most, 20 to 75, and at 170
// the target is the luma itself.
TEST(ProduceCurves, FaceTargetBlend) {
  struct Case { double Y; int s, out; };
  for (const Case& c : {Case{100, 50, 115}, Case{100, 0, 100}, Case{100, 100, 130}, Case{20, 100, 75},
                        Case{170, 100, 170}, Case{159, 100, 160}})
    EXPECT_EQ(TQFaceTargetLuma_Blend(c.Y, c.s), c.out) << c.Y << " " << c.s;
}

namespace {

// An analysis whose whole-image cell spans lowest..highest with the given shadow luma and
// whose grid cells all have the given highlight luma.
void SetRange(QORAutoFixState& st, int lowest, int highest, int shadow, int highlight) {
  QORAutoFixCell& whole = st.analysis.cells[0];
  whole.ycc[QORAutoFixCell::Y].lowest = static_cast<int16_t>(lowest);
  whole.ycc[QORAutoFixCell::Y].highest = static_cast<int16_t>(highest);
  whole.extremes[QORAutoFixCell::ShadowLuma] = shadow;
  whole.extremes[QORAutoFixCell::HighlightLuma] = highlight;
  for (int c = 1; c < QORAutoFixAnalysis::kCells; ++c) st.analysis.cells[c].extremes[0] = highlight;
  // This pointer refers to the analysis inside the same state, so the helper fills the caller's
  // object in place. A state built here and returned by copy could keep pointing at the old one.
  st.decision.analysis = &st.analysis;
}

}  // namespace

TEST(ProduceCurves, LevelsBySceneClass) {
  struct Case { int sceneClass, faces, faceSize, flash; int blackOut, whiteOut; };
  // Outputs equal to the inputs, 30 and 225, mean no stretch. Class 5 stretches to 9 and 250,
  // class 0 goes part of the way and class 1 not at all. A large face, or a small one with flash,
  // stops the stretch of class 5, while class 6 stretches despite a large face.
  for (const Case& c : {Case{5, 0, 0, 0, 9, 250}, Case{1, 0, 0, 0, 30, 225}, Case{0, 0, 0, 0, 25, 237},
                        Case{5, 1, 60, 0, 30, 225}, Case{5, 1, 2, 1, 30, 225}, Case{6, 1, 60, 0, 9, 250}}) {
    QORAutoFixState st;
    SetRange(st, 20, 230, 30, 225);
    st.sceneClass = c.sceneClass;
    st.analysis.faceCount = c.faces;
    st.analysis.largestFaceSize = static_cast<int16_t>(c.faceSize);
    st.flashFired = c.flash;
    QORAutoFixCurves set;
    set.Reset();
    TQAutoFix_Levels(st, set);
    EXPECT_EQ(set.whiteInput, 225) << c.sceneClass;
    EXPECT_EQ(set.blackInput, 30) << c.sceneClass;
    EXPECT_EQ(set.blackOutput, c.blackOut) << c.sceneClass << " faces " << c.faces;
    EXPECT_EQ(set.whiteOutput, c.whiteOut) << c.sceneClass << " faces " << c.faces;
  }
  QORAutoFixState flat;
  // With all four lumas equal there is no range to stretch, and the step throws instead of
  // dividing by it.
  SetRange(flat, 100, 100, 100, 100);
  flat.sceneClass = 1;
  QORAutoFixCurves set;
  set.Reset();
  EXPECT_EQ(CodeOf([&] { TQAutoFix_Levels(flat, set); }), kNoResult);
}

TEST(ProduceCurves, SaturationGainByScene) {
  struct Case { int sceneClass, meanChroma, cellChroma, faces, flash; double gain; };
  // The gain falls as the mean chroma rises, and a face brings class 5 down from 1.3 to 1.1. In
  // the last case a cell with chroma 70 caps the gain at 80 / 70, about 1.14, so that the cell
  // ends at 80.
  for (const Case& c : {Case{0, 5, 0, 0, 0, 1.1}, Case{0, 15, 0, 0, 0, 1.05}, Case{1, 30, 0, 0, 0, 1.0},
                        Case{5, 0, 0, 0, 0, 1.3}, Case{5, 45, 0, 0, 0, 1.1}, Case{5, 0, 0, 1, 0, 1.1},
                        Case{4, 5, 0, 0, 1, 1.1}, Case{6, 0, 0, 0, 0, 1.0}, Case{5, 0, 70, 0, 0, 80.0 / 70}}) {
    QORAutoFixState st;
    st.sceneClass = c.sceneClass;
    st.flashFired = c.flash;
    st.analysis.faceCount = c.faces;
    st.analysis.cells[0].chroma[QORAutoFixCell::Magnitude].mean = static_cast<int16_t>(c.meanChroma);
    // One strongly coloured grid cell is enough to limit the gain of the whole image, so a single
    // cell is set and the others stay at their defaults.
    st.analysis.cells[5].ycc[QORAutoFixCell::Cb].mean = static_cast<int16_t>(c.cellChroma);
    st.decision.analysis = &st.analysis;
    QORAutoFixCurves set;
    set.Reset();
    TQAutoFix_SaturationGain(st, set);
    EXPECT_NEAR(set.saturationGain, c.gain, 1e-9) << c.sceneClass << " " << c.meanChroma;
  }
}

TEST(ProduceCurves, LocalCurveBrightensTheKeyAndStaysMonotonic) {
  for (int key : {30, 60, 100, 140}) {
    QORAutoFixCurves set;
    set.Reset();
    // No tone step has run here, so the key luma before and after it are the same.
    set.keyLuma = set.keyLumaAfterTone = key;
    TQAutoFix_BuildLocalCurve(100, set);
    EXPECT_EQ(set.targetLuma, TQFaceTargetLuma(key)) << key;
    EXPECT_GT(set.curve1[key * 256], key * 256) << key;
    // Equal neighbours are allowed, as where the curve is held at the top, but a falling step
    // would reverse the order of tones. The assertion stops at the first failure rather than
    // reporting thousands.
    for (int i = 1; i < 65536; ++i) ASSERT_GE(set.curve1[i], set.curve1[i - 1]) << key << " at " << i;
    EXPECT_LE(set.curve1[65535], 65280);
  }
  QORAutoFixCurves white;
  white.Reset();
  // A key at level 255 has no room above it to brighten into, so no curve can be built.
  white.keyLuma = white.keyLumaAfterTone = 255;
  EXPECT_EQ(CodeOf([&] { TQAutoFix_BuildLocalCurve(100, white); }), kNoResult);
}

// With every step at its reset value the table is the identity up to the rounding of the
// colour conversions and the appearance model's round trip: every node of an sRGB table,
// the grey nodes of an Adobe RGB one (its saturated nodes leave the sRGB cube, where the
// adaptation's clipped XYZ moves them).
TEST(ProduceTables, ResetSetFillsAnIdentityTable) {
  for (auto space : {QOR3DRGB::sRGB, QOR3DRGB::AdobeRGB}) {
    QORAutoFixCurves set;
    set.Reset();
    QOR3DRGB table;
    table.setColorSpace(space);
    TQAutoFix_FillTable(table, set);
    EXPECT_TRUE(table.GetValueSettingFlag());
    QOR3DRGB straight;
    straight.SetStraightTable();
    int worst = 0;
    for (int i = 0; i < QOR3DRGB::kNodeSamples; ++i) {
      // The table has 17 x 17 x 17 nodes of three samples, with red changing slowest. Sample 921
      // belongs to node 307 = 289 + 17 + 1, which is r = g = b = 1, a grey node.
      const int node = i / 3, r = node / 289, g = node / 17 % 17, b = node % 17;
      if (space == QOR3DRGB::AdobeRGB && (r != g || g != b)) continue;
      worst = std::max(worst, std::abs(table.GetGridDataRaw(i) - straight.GetGridDataRaw(i)));
    }
    EXPECT_LE(worst, 128) << space;
  }
  QORAutoFixCurves set;
  set.Reset();
  // The colour space has to be set before filling, because the conversions depend on it; a table
  // without one is refused.
  QOR3DRGB unset;
  EXPECT_EQ(CodeOf([&] { TQAutoFix_FillTable(unset, set); }), QORException::QOREX_UNEXPECTED);
}

TEST(LocalMask, UniformPicturesGiveTheirLuma) {
  struct Case { int w, h, v; };
  // Averaging a constant must return that constant at any size, so the comparison is exact. The
  // sizes include a single pixel and a strip far wider than it is high, where borders make up much
  // of the picture.
  for (const Case& c : {Case{1, 1, 77}, Case{7, 3, 200}, Case{100, 70, 13}, Case{5000, 9, 255}}) {
    QORImageY8 y, mask;
    y.Create(c.w, c.h);
    for (int r = 0; r < c.h; ++r) std::fill_n(y.RowPtr(r), c.w, static_cast<uint8_t>(c.v));
    QORAutoFixState st;
    st.autoFixStrength = 50;
    TQAutoFix_ProduceLocal(&y, &mask, &st);
    // An unchanged strength shows that the mask was really produced, which has to hold before its
    // pixels are read.
    ASSERT_EQ(st.autoFixStrength, 50) << c.w;
    ASSERT_EQ(mask.GetWidth(), c.w);
    for (int r = 0; r < c.h; ++r)
      for (int x = 0; x < c.w; ++x) ASSERT_EQ(mask.RowPtr(r)[x], c.v) << c.w << " " << x << "," << r;
  }
}

// A dark left half and a bright right half: the mask is smooth across the edge and
// follows each side away from it.
TEST(LocalMask, FollowsRegionsNotPixels) {
  QORImageY8 y, mask;
  y.Create(256, 128);
  for (int r = 0; r < 128; ++r)
    for (int x = 0; x < 256; ++x) y.RowPtr(r)[x] = x < 128 ? 20 : 220;
  QORAutoFixState st;
  st.autoFixStrength = 10;
  TQAutoFix_ProduceLocal(&y, &mask, &st);
  const uint8_t* row = mask.RowPtr(64);
  EXPECT_LT(row[0], 60);
  EXPECT_GT(row[255], 180);
  EXPECT_GT(row[130], 20);
  EXPECT_LT(row[125], 220);
  // The mask may dip by one level from rounding but not more. The sum is computed as int, so 255 +
  // 1 does not wrap.
  for (int x = 1; x < 256; ++x) EXPECT_GE(row[x] + 1, row[x - 1]) << x;
}

TEST(LocalMask, TooLargeForTheWorkBufferSwitchesLocalBrighteningOff) {
  QORImageY8 y, mask;
  // Too large a picture is not an error: the step returns normally and reports through the
  // strength. A null source, by contrast, throws.
  y.Create(4000, 800);  // 3.2 MB for the full-size level alone
  QORAutoFixState st;
  st.autoFixStrength = 40;
  TQAutoFix_ProduceLocal(&y, &mask, &st);
  EXPECT_EQ(st.autoFixStrength, 0);
  EXPECT_EQ(CodeOf([&] { TQAutoFix_ProduceLocal(nullptr, &mask, &st); }), QORException::QOREX_PARAMETER);
}

namespace {

// A state with a global table that darkens, a local table that brightens, and a mask.
void TwoTables(QORAutoFixState& st, int maskW, int maskH, uint8_t maskValue) {
  QORAutoFixCurves global, local;
  global.Reset();
  local.Reset();
  for (int i = 0; i < 65536; ++i) {
    // The local table works on the output of the global one: level 200 becomes 150 and then about
    // 187. The two results therefore differ, and a wrong choice by the mask shows up in the
    // pixels.
    global.curve1[i] = std::min(i, 65280) * 3 / 4;
    local.curve1[i] = std::min(65280, std::min(i, 65280) * 5 / 4);
  }
  // Both colour spaces are set before the fills below, which would otherwise throw.
  st.correctionTable.setColorSpace(QOR3DRGB::sRGB);
  st.localTable.setColorSpace(QOR3DRGB::sRGB);
  TQAutoFix_FillTable(st.correctionTable, global);
  TQAutoFix_FillTable(st.localTable, local);
  st.localMask.Create(maskW, maskH);
  for (int r = 0; r < maskH; ++r) std::fill_n(st.localMask.RowPtr(r), maskW, maskValue);
  st.autoFixStrength = 60;
}

// Repeated calls with one size must give the same pixels: the tests compare one photo with results
// computed from another.
QORImageRAW8_8 Photo(int w, int h) {
  QORImageRAW8_8 img(QORImageBase::sRGB);
  phototune::test::FillRandom(img, w, h, 11, 65280);
  return img;
}

}  // namespace

TEST(ApplyTables, MaskChoosesBetweenTheTwoResults) {
  QORImageRAW8_8 photo = Photo(37, 23);
  QORAutoFixState st;
  TwoTables(st, 10, 6, 255);
  QORImageRAW8_8 global(QORImageBase::sRGB), both(QORImageBase::sRGB);
  global.Create(37, 23);
  both.Create(37, 23);
  // The expected pictures are built by hand in the order the apply step has to follow, the local
  // table running on the global result and not on the photo.
  TQApply3DLUT_RGB17(&photo, &global, &st.correctionTable, nullptr);
  TQApply3DLUT_RGB17(&global, &both, &st.localTable, nullptr);

  QORImageRAW8_8 out(QORImageBase::sRGB);
  out.Create(37, 23);
  TQAutoFix_Apply(&photo, &out, &st);
  EXPECT_TRUE(phototune::test::SameBytes(out, global));  // mask 255: the global table alone

  for (int r = 0; r < 6; ++r) std::fill_n(st.localMask.RowPtr(r), 10, uint8_t{0});
  TQAutoFix_Apply(&photo, &out, &st);
  EXPECT_TRUE(phototune::test::SameBytes(out, both));  // mask 0: the local table of it

  // One mask pixel covers a block of the working image: only the top-left block blends.
  st.localMask.RowPtr(0)[0] = 255;
  // The in-place run overwrites its source, so it gets its own copy, and the expected pictures
  // still belong to the same pixels.
  QORImageRAW8_8 inPlace = Photo(37, 23);
  TQAutoFix_Apply(&inPlace, &inPlace, &st);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      // Mask coordinates are found by integer division, without interpolation: x * 10 / 37 is 0
      // for x = 0 to 3 and y * 6 / 23 is 0 for y = 0 to 3, so the block is 4 x 4 pixels.
      const bool first = x * 10 / 37 == 0 && y * 6 / 23 == 0;
      QORImageRAW8_8& want = first ? global : both;
      ASSERT_EQ(phototune::test::At(inPlace, x, y, 1), phototune::test::At(want, x, y, 1)) << x << "," << y;
    }
  EXPECT_EQ(st.autoFixStrength, 60);
}

TEST(ApplyTables, MissingTablesFallBack) {
  QORImageRAW8_8 photo = Photo(16, 9);
  QORImageRAW8_8 copy = Photo(16, 9);
  QORAutoFixState st;
  st.autoFixStrength = 30;
  TQAutoFix_Apply(&copy, &copy, &st);  // no correction table: unchanged
  EXPECT_TRUE(phototune::test::SameBytes(copy, photo));

  TwoTables(st, 4, 4, 0);
  // TwoTables did fill this table. Clearing the flag makes it count as unfilled, since the flag
  // and not the contents decides.
  st.localTable.SetValueSettingFlag(false);  // never filled
  QORImageRAW8_8 out(QORImageBase::sRGB), global(QORImageBase::sRGB);
  out.Create(16, 9);
  global.Create(16, 9);
  TQAutoFix_Apply(&photo, &out, &st);
  TQApply3DLUT_RGB17(&photo, &global, &st.correctionTable, nullptr);
  // TwoTables had set 60, so the 0 comes from the apply step, which thereby tells the caller that
  // only the global table was used.
  EXPECT_EQ(st.autoFixStrength, 0);
  EXPECT_TRUE(phototune::test::SameBytes(out, global));
  EXPECT_EQ(CodeOf([&] { TQAutoFix_Apply(nullptr, &out, &st); }), QORException::QOREX_PARAMETER);
}

// Extreme shapes through the mask and the blended application.
TEST(ApplyTables, TinyAndVeryWidePictures) {
  struct Case { int w, h; };
  // The wide picture takes 1.31 MB at full size and still fits the mask's work buffer, unlike the
  // 3.2 MB one above.
  for (const Case& c : {Case{1, 1}, Case{65500, 20}, Case{3, 2000}}) {
    QORImageY8 y;
    y.Create(c.w, c.h);
    for (int r = 0; r < c.h; ++r)
      for (int x = 0; x < c.w; ++x) y.RowPtr(r)[x] = static_cast<uint8_t>((x * 7 + r * 13) & 255);
    QORAutoFixState st;
    TwoTables(st, 1, 1, 0);
    // The mask is written into the state that the apply step reads, replacing the 1 x 1 mask from
    // TwoTables.
    TQAutoFix_ProduceLocal(&y, &st.localMask, &st);
    ASSERT_EQ(st.autoFixStrength, 60) << c.w;
    QORImageRAW8_8 photo = Photo(c.w, c.h);
    TQAutoFix_Apply(&photo, &photo, &st);
    EXPECT_EQ(st.autoFixStrength, 60);
  }
}
