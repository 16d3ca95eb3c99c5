#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

#include "phototune/autofix/ColourAdaptation.h"
#include "phototune/autofix/ColourBalance.h"

namespace {

void YccOf(double r, double g, double b, double& Y, double& Cb, double& Cr) {
  Y = 0.299 * r + 0.587 * g + 0.114 * b;
  Cb = 0.5 * b - 0.1687 * r - 0.3312 * g;
  Cr = 0.5 * r - 0.4187 * g - 0.0813 * b;
}

}  // namespace

TEST(ColourAdaptation, TransferCurvesAndWhite) {
  struct Case { double v, linear; };
  for (const Case& c : {Case{0, 0}, Case{0.03928, 0.03928 / 12.92}, Case{1, 1},
                        Case{0.5, 0.2140411}, Case{-0.5, -0.2140411}})
    EXPECT_NEAR(TQsRGBToLinear(c.v), c.linear, 1e-6) << c.v;
  double Y, Cb, Cr;
  TQXYZToYCC(95.04, 100.0, 108.89, Y, Cb, Cr);
  EXPECT_NEAR(Y, 255.0, 0.5);
  EXPECT_NEAR(Cb, 0.0, 0.5);
  EXPECT_NEAR(Cr, 0.0, 0.5);
}

TEST(ColourAdaptation, AppearanceModelRoundTrips) {
  const double whites[][3] = {{95.04, 100, 108.89}, {109.85, 100, 35.58}, {80, 90, 120}};
  const double colours[][3] = {{41.24, 21.26, 1.93}, {20, 20, 20}, {0.5, 0.4, 2}, {0, 0, 0}, {90, 95, 100}};
  for (double D : {1.0, 0.6, 2.0}) {
    for (const auto& w : whites) {
      for (const auto& c : colours) {
        const QORCiecam02View view{{w[0], w[1], w[2]}, D};
        double back[3];
        TQCiecam02_Inverse(TQCiecam02_Forward(c, view), view, back);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c[i], 1e-6) << D << " " << c[0];
      }
    }
  }
}

// The colour of the source white, adapted fully, becomes neutral; with D65 as the source
// white every colour stays where it is.
TEST(ColourAdaptation, SourceWhiteBecomesNeutral) {
  double xyz[3];
  TQYCCToXYZ(240, -12, 15, xyz);
  double Y = 240, Cb = -12, Cr = 15;
  TQChromaticAdapt_YCC(Y, Cb, Cr, xyz[0], xyz[1], xyz[2], 1.0);
  EXPECT_NEAR(Cb, 0.0, 0.6);
  EXPECT_NEAR(Cr, 0.0, 0.6);
  for (const auto& c : {std::array<double, 3>{120, 30, -20}, {60, -5, 40}, {200, 0, 0}}) {
    double y = c[0], cb = c[1], cr = c[2];
    TQChromaticAdapt_YCC(y, cb, cr, 95.04, 100.0, 108.89, 1.0);
    EXPECT_NEAR(y, c[0], 0.6);
    EXPECT_NEAR(cb, c[1], 0.6);
    EXPECT_NEAR(cr, c[2], 0.6);
  }
  // A white of no light would divide by zero: the colour stays.
  double y = 100, cb = 5, cr = 5;
  TQChromaticAdapt_YCC(y, cb, cr, 0, 0, 0, 1.0);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(cb, 5);
}

TEST(ColourAdaptation, SkinChromaIsMovedIntoTheSkinRegion) {
  struct Case { double cb, cr; bool moves; };
  for (const Case& c : {Case{-17, 22, false}, Case{-12, 14, false}, Case{30, -30, true},
                        Case{-60, 60, true}, Case{0, 0, true}}) {
    double cb = c.cb, cr = c.cr;
    TQSkinChroma_Clamp(cb, cr);
    EXPECT_TRUE(TQSkinChroma_Inside(std::trunc(cb), std::trunc(cr))) << c.cb << "," << c.cr;
    EXPECT_EQ(cb != c.cb || cr != c.cr, c.moves) << c.cb << "," << c.cr;
  }
}

TEST(ColourBalance, HighlightWhiteAndCellConfidence) {
  QORColourBalance cb;
  for (auto& c : cb.cellHighlight) c = {100, 40, 40};
  cb.cellHighlight[3] = {250, 10, -4};
  cb.cellHighlight[7] = {225, 20, 2};  // weight (225 - 200) / 50
  const QORColourBalance::Colour w = TQColourBalance_HighlightWhite(cb);
  EXPECT_EQ(w.luma, 250);
  EXPECT_EQ(w.cb, 13);  // (10 + 0.5 x 20) / 1.5 = 13.3
  EXPECT_EQ(w.cr, -1);  // (-4 + 0.5 x 2) / 1.5 = -2.0; adding 0.5 and truncating gives -1

  QORAutoFixAnalysis an;
  auto bluish = [&](int cell, int mean, int variance) {
    an.cells[cell].rgb[QORAutoFixCell::B].mean = 200;
    an.cells[cell].rgb[QORAutoFixCell::R].mean = 100;
    an.cells[cell].ycc[QORAutoFixCell::Y].mean = static_cast<int16_t>(mean);
    an.cells[cell].ycc[QORAutoFixCell::Y].variance = variance;
  };
  EXPECT_EQ(TQColourBalance_CellConfidence(an), 100 - 0);  // every mean is 0
  bluish(1, 150, 10);
  bluish(2, 90, 500);  // not flat
  EXPECT_EQ(TQColourBalance_CellConfidence(an), 25);
  bluish(3, 120, 99);
  EXPECT_EQ(TQColourBalance_CellConfidence(an), 0);
  an.cells[0].ycc[QORAutoFixCell::Y].mean = 250;  // the whole-image cell takes no part
  EXPECT_EQ(TQColourBalance_CellConfidence(an), 0);
}

TEST(ColourBalance, ReferenceSkinAndLocus) {
  double rgb[3];
  TQColourBalance_ReferenceSkin(3000, rgb);
  EXPECT_DOUBLE_EQ(rgb[0], 153.8946198);
  EXPECT_DOUBLE_EQ(rgb[1], 80.30608125);
  EXPECT_DOUBLE_EQ(rgb[2], 17.51301675);
  TQColourBalance_ReferenceSkin(2000, rgb);
  EXPECT_DOUBLE_EQ(rgb[0], 153.8946198);
  TQColourBalance_ReferenceSkin(5500, rgb);
  EXPECT_NEAR(rgb[0], 122.0218443 - 10.731429 * 0.5, 1e-9);
  TQColourBalance_ReferenceSkin(8000, rgb);
  EXPECT_NEAR(rgb[2], 84.6940115 + 6.524834, 1e-9);
  double cb, cr;
  TQColourBalance_LocusPoint(5500, cb, cr);
  EXPECT_EQ(cb, 0);
  TQColourBalance_LocusPoint(6500, cb, cr);
  EXPECT_DOUBLE_EQ(cb, 9);
  EXPECT_DOUBLE_EQ(cr, -12);
}

// The matrix turns the measured skin onto its target: towards the reference when the
// measured colour lies on the warm side of it, only kept (no shift) on the blue side.
TEST(ColourBalance, MatrixTurnsMeasuredSkinOntoTarget) {
  struct Case { int kelvin, r, g, b, confidence; bool shifts; };
  // Chromas: (-35, 35) and (-20, 17) lie a few degrees from the 3000 K and 5000 K
  // references on their warm side; (-50, 40) lies on the blue side of the 3000 K one.
  for (const Case& c : {Case{3000, 149, 87, 38, 100, true}, Case{3000, 156, 89, 11, 100, false},
                        Case{5000, 119, 90, 60, 60, true}}) {
    QORAutoFixState state;
    state.colourBalance.colourTemperature = c.kelvin;
    state.colourBalance.skin.r = c.r;
    state.colourBalance.skin.g = c.g;
    state.colourBalance.skin.b = c.b;
    state.colourBalance.cellConfidence = c.confidence;
    TQColourBalance_BuildMatrix(&state);
    const double* M = state.colourBalance.matrix;
    double m[3];
    YccOf(c.r, c.g, c.b, m[0], m[1], m[2]);
    double out[3];
    for (int i = 0; i < 3; ++i) out[i] = M[3 * i] * m[0] + M[3 * i + 1] * m[1] + M[3 * i + 2] * m[2];
    EXPECT_NEAR(out[0], m[0], 1e-9) << c.kelvin;
    double ref[3], rY, rCb, rCr;
    TQColourBalance_ReferenceSkin(c.kelvin, ref);
    YccOf(ref[0], ref[1], ref[2], rY, rCb, rCr);
    const double before = std::hypot(m[1] - rCb, m[2] - rCr);
    const double after = std::hypot(out[1] - rCb, out[2] - rCr);
    if (c.shifts) {
      EXPECT_LT(after, before - 1.0) << c.kelvin;
    } else {
      EXPECT_NEAR(after, before, 1e-9) << c.kelvin;
    }
    EXPECT_EQ(state.colourBalance.lumaWeights[0], 1.0);
    EXPECT_EQ(state.colourBalance.lumaWeights[255], 0.0);
  }
  QORAutoFixState none;
  none.colourBalance.colourTemperature = QORColourBalance::kFacesPresent;
  TQColourBalance_BuildMatrix(&none);
  TQColourBalance_AdaptationWhite(&none);
  EXPECT_EQ(none.colourBalance.matrix[0], 0.0);  // untouched
  EXPECT_EQ(none.colourBalance.adaptationDegree, 0.0);
}

// Many distinct colours in both lists: the search still visits every candidate, but the
// skin tests and the bounding spheres keep the list walks short.
TEST(ColourBalance, CandidateSearchOverManyColoursStaysBounded) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(0, 63);
  std::vector<QORColourCount> skin, neutral;
  for (int i = 0; i < 20000; ++i) {
    skin.push_back({d(rng) * 4, d(rng) * 4, d(rng) * 4, 1 + i % 5});
    neutral.push_back({d(rng) * 4, d(rng) * 4, d(rng) * 4, 1 + i % 3});
  }
  QORTemperatureSearch s{};
  s.skinR = 200, s.skinG = 140, s.skinB = 110, s.skinLuma = 158;
  s.anchorCb = -17, s.anchorCr = 22, s.locusCb = -10, s.locusCr = 16;
  s.locusDistance = 9;
  s.temperatures[0] = 6000, s.temperatures[1] = 7000, s.temperatureCount = 2;
  const auto start = std::chrono::steady_clock::now();
  const int k = TQColourBalance_SearchTemperature(s, skin, neutral);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("search_seconds", std::to_string(seconds));
  EXPECT_GE(k, 6000);
  EXPECT_LE(k, 7000);
  // No candidate survives a skin colour far from the locus: 5500.
  s.skinR = 0, s.skinG = 255, s.skinB = 0, s.skinLuma = 150;
  EXPECT_EQ(TQColourBalance_SearchTemperature(s, skin, neutral), 5500);
}
