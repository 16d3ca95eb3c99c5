// The automatic fix's analysis and scene decision: worked values, the vote's rules and the
// EXIF decision, on small pictures made here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "TestImages.h"
#include "phototune/autofix/AutoFixAnalysis.h"
#include "phototune/autofix/AutoFixHandlers.h"
#include "phototune/autofix/SceneDecision.h"
#include "phototune/image/QORImagesRGB8.h"

using phototune::test::CodeOf;

namespace {

// Plain ints let the colour functions below subtract and go under zero before they clamp; bytes
// would wrap.
struct Rgb {
  int r, g, b;
};

// An analysis pair: the RGB picture and its YCC copy.
struct Pictures {
  QORImagesRAW8_0 rgb;
  QORImageYCC24 ycc;

  // The colour function is called once per pixel, row by row, so one that draws random numbers
  // gives a repeatable picture. The YCC copy is taken after the last pixel is set; earlier, it
  // would miss the rest.
  Pictures(int w, int h, const std::function<Rgb(int, int)>& colour) {
    rgb.Create(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb c = colour(x, y);
        rgb.SetPixelRaw(x, y, c.r, c.g, c.b);
      }
    rgb.CopyTo(&ycc);
  }
};

Pictures Flat(int w, int h, Rgb c) {
  return Pictures(w, h, [c](int, int) { return c; });
}

// A dark ramp with a bright corner: every cell has a luma range.
Pictures Ramp(int w, int h) {
  // Red climbs from 20 to 220 across the width, green dips by 0 to 6 with the row, and blue stays
  // 30 lower, held at 0 on the dark end. The max guards the division for a picture one pixel wide.
  return Pictures(w, h, [w](int x, int y) {
    const int v = 20 + 200 * x / std::max(1, w - 1);
    return Rgb{v, std::max(0, v - (y % 7)), std::max(0, v - 30)};
  });
}

QORFacePosition Face(int left, int top, int right, int bottom) {
  return QORFacePosition(QORQuadrangle(tagQORRECT{left, top, right, bottom}));
}

// Declares the face image to be as large as the picture, so the boxes passed in are in the
// picture's own pixels. The state is filled in place and returned for convenience; a test that
// classifies the scene calls this first.
QORAutoFixState& Sensed(QORAutoFixState& s, Pictures& p, const std::vector<QORFacePosition>& faces = {}) {
  s.faceImageWidth = p.rgb.GetWidth();
  s.faceImageHeight = p.rgb.GetHeight();
  TQAutoFix_SenseSegments(&p.rgb, &p.ycc, &s, faces);
  return s;
}

}  // namespace

TEST(AutoFixAnalysis, RoundedSquareRootIsTheNearestInteger) {
  // Halves round up and values of zero or less give 0: 6 gives 2 and 7 gives 3. The range goes
  // past 32768, the largest sum of squares the hue test below asks for (128 x 128 x 2).
  for (int v = -3; v <= 40000; ++v)
    ASSERT_EQ(TQIsqrtRound(v), v <= 0 ? 0 : static_cast<int>(std::floor(std::sqrt(double(v)) + 0.5))) << v;
}

TEST(AutoFixAnalysis, HueAngleFollowsTheArctangent) {
  struct Case {
    int x, y, degrees;
  };
  // The angle starts at the positive y axis and grows towards positive x, so (0, 5) is 0 and (5,
  // 0) is 90. No direction at all gives -100, outside the circle. Just left of the axis, (-1, 100)
  // gives 0 and not 360.
  const Case cases[] = {{0, 0, -100}, {5, 0, 90},    {-5, 0, 270},   {0, 5, 0},     {0, -5, 180},  {10, 10, 45},
                        {10, -10, 135}, {-10, -10, 225}, {-10, 10, 315}, {1, 100, 0},  {-1, 100, 0},  {127, 1, 90},
                        {30, 1, 88},  {9, 1, 84}};
  for (const Case& c : cases) EXPECT_EQ(TQHueAngle(c.x, c.y), c.degrees) << c.x << "," << c.y;
  const unsigned char* t = TQHueAngleTable();
  // The exact angle is 44.6 degrees, so this entry is cut down, not rounded to 45.
  EXPECT_EQ(t[63], 44);  // atan(63/64)
  EXPECT_EQ(t[64], 45);  // atan(1)
  EXPECT_EQ(t[133], 83);  // atan(8.5)
  // Every chroma the analysis counts lands within two degrees of the exact angle.
  for (int x = -128; x < 128; ++x)
    for (int y = -128; y < 128; ++y) {
      // Short chromas are left out: with so few steps in x and y, the angle bound is not asked of
      // them.
      if (TQIsqrtRound(x * x + y * y) <= 20) continue;
      // The arguments are x first, then y, because the angle is measured from the y axis. Negative
      // results are moved up by a full turn to match the 0 to 360 range.
      double exact = std::atan2(double(x), double(y)) * 180.0 / M_PI;
      if (exact < 0) exact += 360;
      double diff = std::fabs(TQHueAngle(x, y) - exact);
      // Takes the shorter way round the circle, so 359 against 0 counts as 1 degree and not 359.
      diff = std::min(diff, 360 - diff);
      ASSERT_LE(diff, 2.0) << x << "," << y;
    }
}

TEST(AutoFixAnalysis, GreyShareTestsRedAgainstGreenAndBlueOnly) {
  struct Case {
    Rgb pixel;
    int share;
  };
  // A difference of 6 from red still counts as grey and 7 does not. In the second pixel green and
  // blue are 12 apart, yet it passes because each is only 6 from red.
  const Case cases[] = {{{90, 90, 90}, 100}, {{100, 94, 106}, 100}, {{107, 100, 97}, 0}, {{100, 100, 107}, 0}};
  for (const Case& c : cases) {
    // Half the picture is a dark-to-bright ramp of true greys, so the analysis is valid.
    Pictures p(20, 20, [&](int x, int y) {
      // The upper ten rows hold the tested pixel and the lower ten the ramp from 10 to 238, so the
      // share is 100 when the pixel counts as grey and 50 when it does not.
      if (y < 10) return c.pixel;
      const int v = 10 + x * 12;
      return Rgb{v, v, v};
    });
    QORAutoFixState s;
    Sensed(s, p);
    EXPECT_EQ(s.analysis.greyShare, c.share == 100 ? 100 : 50) << c.pixel.r << "," << c.pixel.g << "," << c.pixel.b;
  }
}

TEST(AutoFixAnalysis, HighlightAndShadowCutHalfAPercent) {
  // 1000 pixels: the middle luma with k pixels at 10 and k at 250 on either side.
  struct Case {
    int k, highlight, shadow;
  };
  // Half a percent of 1000 pixels is 5. With 5 bright pixels the cut reaches 250; with 4 it runs
  // on into the middle luma, and the same holds for the dark end.
  const Case cases[] = {{5, 250, 10}, {4, 100, 100}, {6, 250, 10}};
  for (const Case& c : cases) {
    Pictures p(1000, 1, [&](int x, int) {
      const int v = x < c.k ? 10 : x >= 1000 - c.k ? 250 : 100;
      return Rgb{v, v, v};
    });
    QORAutoFixState s;
    Sensed(s, p);
    const QORAutoFixCell& whole = s.analysis.cells[0];
    EXPECT_EQ(whole.extremes[QORAutoFixCell::HighlightLuma], c.highlight) << c.k;
    EXPECT_EQ(whole.extremes[QORAutoFixCell::ShadowLuma], c.shadow) << c.k;
    // With k at 4, highlight and shadow are both 100. That leaves no range to stretch, so the
    // analysis must be marked invalid.
    EXPECT_EQ(s.decision.analysisValid, c.highlight > c.shadow ? 1 : 0) << c.k;
  }
}

TEST(AutoFixAnalysis, CellsSplitTheImageWithTheRemainderLast) {
  // Neither side divides by 6: the columns are 10 wide with 5 left over, and the rows 2 high with
  // 1 left over.
  Pictures p = Ramp(65, 13);
  QORAutoFixState s;
  Sensed(s, p);
  const QORAutoFixAnalysis& a = s.analysis;
  EXPECT_EQ(a.width, 65);
  EXPECT_EQ(a.height, 13);
  int64_t lumaPixels = 0;
  for (int v : a.lumaTable) lumaPixels += v;
  // Each pixel must be counted exactly once, 845 in all, so the leftover columns and rows may be
  // neither dropped nor counted twice.
  EXPECT_EQ(lumaPixels, 65 * 13);
  // Columns of 10 pixels, the last one 15: its ramp is brighter than the first column's.
  EXPECT_GT(a.cells[QORAutoFixAnalysis::GridCell(5, 5)].ycc[QORAutoFixCell::Y].mean,
            a.cells[QORAutoFixAnalysis::GridCell(5, 0)].ycc[QORAutoFixCell::Y].mean);
  EXPECT_EQ(a.cells[0].extremes[QORAutoFixCell::HighlightCb], 0);  // cell 0 keeps the lumas only
  EXPECT_EQ(s.decision.analysisValid, 1);
}

TEST(AutoFixAnalysis, FacesAreMeasuredClampedAndLimitedToTen) {
  Pictures p = Ramp(120, 90);
  {
    QORAutoFixState s;
    // A box reaching past the picture is clamped to it and still measured.
    Sensed(s, p, {Face(10, 10, 50, 50), Face(90, 60, 130, 100)});
    ASSERT_EQ(s.decision.analysisValid, 1);
    ASSERT_EQ(s.analysis.faceCount, 2);
    const QORAutoFixFace& f = s.analysis.faces[0];
    EXPECT_EQ(f.weight, 100);
    EXPECT_EQ(f.corners[3].x, 50);
    EXPECT_LE(f.lumaMin, f.lumaMean);
    EXPECT_LE(f.lumaMean, f.lumaMax);
    // The second face sits at the right end of the ramp, which is brighter. This shows that the
    // clamped box was measured at its own place.
    EXPECT_GT(s.analysis.faces[1].lumaMean, f.lumaMean);
  }
  {
    QORAutoFixState s;
    std::vector<QORFacePosition> many;
    // The boxes are 8 wide and 9 apart, and the last ends at x 107 of 120. All twelve lie inside
    // the picture, so only the limit can drop two of them.
    for (int i = 0; i < 12; ++i) many.push_back(Face(i * 9, 5, i * 9 + 8, 20));
    Sensed(s, p, many);
    EXPECT_EQ(s.analysis.faceCount, 10);
    EXPECT_EQ(s.decision.analysisValid, 1);
  }
  {
    QORAutoFixState s;
    Sensed(s, p, {Face(10, 30, 50, 30)});  // no height: no face pixels
    EXPECT_EQ(s.decision.analysisValid, 0);
  }
}

TEST(AutoFixAnalysis, SingleColourImageIsLeftAlone) {
  Pictures p = Flat(40, 30, {120, 80, 60});
  QORAutoFixState s;
  // A flat picture is an ordinary outcome and not an error: the call succeeds with code 0 and just
  // marks the analysis invalid. A missing picture is an error, code 3.
  EXPECT_EQ(CodeOf([&] { Sensed(s, p); }), 0);
  EXPECT_EQ(s.decision.analysisValid, 0);
  EXPECT_EQ(CodeOf([&] { TQAutoFix_SenseSegments(nullptr, &p.ycc, &s, {}); }), 3);
}

namespace {

// Repeats the labels over the 36 cells. The lists used here have 1 to 4 entries, which divide 36,
// so each entry gets an equal share. Each cell also has its own mean luma, 10 plus its index.
std::array<QORCellResult, 36> Cells(const std::vector<int>& labels, int certainty = 50, int weight = 100) {
  std::array<QORCellResult, 36> cells{};
  for (int i = 0; i < 36; ++i) {
    cells[i].match = {labels[i % labels.size()], weight, certainty};
    cells[i].yMean = 10 + i;
  }
  return cells;
}

}  // namespace

TEST(AutoFixScene, VoteRules) {
  struct Case {
    const char* name;
    std::array<QORCellResult, 36> cells;
    int type, strength, certainty;
  };
  const Case cases[] = {
      // Ties go to 5; every label a quarter: V1 share 25 % > 20 % switches brightening off.
      {"equal votes", Cells({5, 4, 6, 1}), 5, 0, 0},
      {"all certainties 0", Cells({4, 6}, 0), 5, 0, 0},
      {"landscape only", Cells({5}), 5, 0, 100},
      // Night 24 cells, dark 12: strength 12 x 50 / 24 = 25; certainty 100 - 12 x 200 / 36.
      {"night over dark", Cells({4, 4, 6}), 4, 25, 34},
      // Dark 24, night 12: 100 - 12 x 50 / 24 = 75.
      {"dark over night", Cells({6, 6, 4}), 6, 75, 34},
      // Skin 27 of 36, landscape 9: the portrait keeps no strength; certainty 100 - 9 x 200 / 36.
      {"portrait", Cells({1, 1, 5, 1}), 1, 0, 50},
  };
  for (const Case& c : cases) {
    // Integer division decides the expected numbers. For night over dark, 12 x 200 / 36 is 66,
    // which leaves a certainty of 34.
    const QORSceneVote v = TQAutoFix_VoteScene(c.cells);
    EXPECT_EQ(v.type, c.type) << c.name;
    EXPECT_EQ(v.strength, c.strength) << c.name;
    EXPECT_EQ(v.certainty, c.certainty) << c.name;
  }
  // Skin votes below a fifth damp the strength: 2 skin cells of 36 (5 %) keep 3/4 of it.
  std::array<QORCellResult, 36> damped = Cells({4, 4, 6});
  // Cells 0 and 3 were both night, so night drops to 22 while dark keeps 12. The raw strength is
  // 12 x 50 / 22 = 27, and 15 x 27 / 20 gives 20.
  damped[0].match.label = damped[3].match.label = 1;
  EXPECT_EQ(TQAutoFix_VoteScene(damped).strength, (20 - 5) * (12 * 50 / 22) / 20);
}

TEST(AutoFixScene, KeyCellIsTheDarkCellNearestTheDarkMean) {
  std::array<QORCellResult, 36> cells = Cells({5});
  // Index 0 is the answer when there is no cell to choose. The last check shows that type 1 gets
  // it too, although dark cells exist by then.
  EXPECT_EQ(TQAutoFix_KeyCell(cells, 5), 0);  // no cell other than landscape
  cells[7].match.label = 6, cells[7].yMean = 20;
  cells[9].match.label = 6, cells[9].yMean = 60;
  // A night cell counts as dark here as well. The distances from the mean are 21.7, 18.3 and 3.3,
  // so cell 11 wins.
  cells[11].match.label = 4, cells[11].yMean = 45;
  EXPECT_EQ(TQAutoFix_KeyCell(cells, 6), 11);  // mean of 20, 60, 45 is 41.7
  EXPECT_EQ(TQAutoFix_KeyCell(cells, 1), 0);
}

TEST(AutoFixScene, NearestPrototypeAndItsCertainty) {
  // Two prototypes share label 4 so that the test can tell the nearest rival from the second
  // nearest entry: only a prototype with another label lowers the certainty.
  const QORSceneReference set[] = {{{0, 0, 0, 0, 0, 0, 0, 0}, 4, 100},
                                   {{10, 0, 0, 0, 0, 0, 0, 0}, 4, 90},
                                   {{30, 0, 0, 0, 0, 0, 0, 0}, 6, 80}};
  struct Case {
    QORCellFeatures v;
    int label, weight, certainty;
  };
  // At 14 the nearest is 4 away and the nearest of another label 16, so the certainty is 100 - 200
  // x 4 / 20 = 60. At 22 the distances are 8 and 12, which gives 20. An exact hit gives 100, and a
  // point midway between two labels would give 0.
  const Case cases[] = {{{0, 0, 0, 0, 0, 0, 0, 0}, 4, 100, 100},
                        {{10, 0, 0, 0, 0, 0, 0, 0}, 4, 90, 100},
                        {{14, 0, 0, 0, 0, 0, 0, 0}, 4, 90, 100 - 200 * 4 / 20},
                        {{22, 0, 0, 0, 0, 0, 0, 0}, 6, 80, 100 - 200 * 8 / 20}};
  for (const Case& c : cases) {
    const QORPrototypeMatch m = TQNearestPrototype(c.v, set, 3);
    EXPECT_EQ(m.label, c.label);
    EXPECT_EQ(m.weight, c.weight);
    EXPECT_EQ(m.certainty, c.certainty);
  }
}

TEST(AutoFixScene, GreyImageIsClassTen) {
  // The greys run from 0 to 232, so the analysis has a luma range and is valid; the class then
  // comes from the lack of colour alone.
  Pictures p(30, 30, [](int x, int) { return Rgb{x * 8, x * 8, x * 8}; });
  QORAutoFixState s;
  Sensed(s, p);
  TQAutoFix_ClassifyScene(&s);
  EXPECT_EQ(s.decision.type, kSceneGrey);
  // The decision points into the same state object, so that state has to outlive any use of the
  // decision.
  EXPECT_EQ(s.decision.analysis, &s.analysis);
}

TEST(AutoFixScene, ExifAndRequestDecideTheClass) {
  struct Case {
    const char* name;
    int useExif, version, sceneCaptureType, request;
    int sceneClass, confidence;
  };
  // The cells vote dark (6) with confidence 40.
  const Case cases[] = {
      {"portrait by EXIF", 1, 230, 2, -1, kScenePortrait, 100},
      {"EXIF of version 300 is ignored", 1, 300, 2, -1, kSceneDark, 40},
      {"EXIF not asked for", 0, 230, 2, -1, kSceneDark, 40},
      {"unknown capture type copies the cells", 1, 220, 9, -1, kSceneDark, 40},
      {"request overrides EXIF landscape", 1, 230, 1, 3, kSceneNight, 100},
      {"request 0", 0, -1, -1, 0, kSceneNone, 40},
      {"request above 3", 0, -1, -1, 7, kSceneNone, 40},
  };
  for (const Case& c : cases) {
    QORAutoFixState s;
    // The vote is written by hand, so the outcome depends only on the EXIF record and the request.
    // A request wins over EXIF, and EXIF wins over the cells; request 0 or one above 3 clears the
    // class but keeps the cells' confidence.
    s.decision.type = kSceneDark;
    s.decision.confidence = 40;
    s.exifUseRequested = c.useExif;
    s.sceneRequest = c.request;
    s.exif.version = c.version;
    s.exif.sceneCaptureType = c.sceneCaptureType;
    TQAutoFix_DecideScene(s);
    EXPECT_EQ(s.sceneClass, c.sceneClass) << c.name;
    EXPECT_EQ(s.sceneConfidence, c.confidence) << c.name;
  }
  // Low confidence without EXIF gives no class at all.
  QORAutoFixState s;
  s.decision.type = kSceneDark;
  s.decision.confidence = 30;
  // This state has neither EXIF nor a request set. The only difference from the dark cases above
  // is confidence 30 instead of 40, so the limit lies between the two.
  TQAutoFix_DecideScene(s);
  EXPECT_EQ(s.sceneClass, kSceneNone);
}

TEST(AutoFixScene, ExifValuesOutOfRangeCountAsAutomatic) {
  struct Case {
    int exposureMode, whiteBalance, flash, time[2];
    int manualExposure, manualWhite, fired, seconds;
  };
  // Flash values 9 and 95 are odd and count as fired, while 2 and 16 are even and do not, because
  // only the lowest bit tells. The exposure time is in whole seconds: 2/1 gives 2, 1/250 gives 0,
  // and a zero denominator or a negative time gives 0.
  const Case cases[] = {{1, 1, 9, {2, 1}, 1, 1, 1, 2},
                        {3, 2, 2, {1, 0}, 0, 0, 0, 0},
                        {-7, 99, 95, {-1, 5}, 0, 0, 1, 0},
                        {2, 0, 16, {1, 250}, 2, 0, 0, 0}};
  for (const Case& c : cases) {
    QORAutoFixState s;
    s.exifUseRequested = 1;
    s.exif.version = 221;
    s.exif.exposureMode = c.exposureMode;
    s.exif.whiteBalance = c.whiteBalance;
    s.exif.flash = c.flash;
    s.exif.exposureTime[0] = c.time[0];
    s.exif.exposureTime[1] = c.time[1];
    TQAutoFix_DecideScene(s);
    EXPECT_EQ(s.exposureModeManual, c.manualExposure);
    EXPECT_EQ(s.whiteBalanceManual, c.manualWhite);
    EXPECT_EQ(s.flashFired, c.fired);
    EXPECT_EQ(s.exposureTime, c.seconds);
  }
}

TEST(AutoFixScene, FaceTargetLuma) {
  struct Case {
    double y;
    int target;
  };
  // The values fit three pieces: 50 + 1.25 y up to 40, then 100 + (y - 40) / 2 up to 160, then y
  // itself. Halves round up: 30 gives 87.5 and so 88, 41 gives 100.5 and so 101.
  const Case cases[] = {{0, 50}, {30, 88}, {39, 99}, {40, 100}, {41, 101}, {159, 160}, {160, 160}, {200, 200}};
  for (const Case& c : cases) EXPECT_EQ(TQFaceTargetLuma(c.y), c.target) << c.y;
}

TEST(AutoFixScene, LocalStrengthByFacesSceneAndChroma) {
  struct Case {
    const char* name;
    int type, strength, faceLuma, cellCb;
    int result;
  };
  const Case cases[] = {
      {"face at 160 asks nothing", kScenePortrait, 50, 160, 0, 0},
      {"face at 159 asks all", kScenePortrait, 0, 159, 0, 100},
      {"night below 9", kSceneNight, 8, -1, 0, 0},
      {"night at 9", kSceneNight, 9, -1, 0, 9},
      {"landscape below 46", kSceneLandscape, 45, -1, 0, 0},
      {"landscape at 46", kSceneLandscape, 46, -1, 0, 46},
      {"grey never", kSceneGrey, 80, -1, 0, 0},
      {"out of range", kSceneDark, 101, -1, 0, 0},
      {"chroma 85 halves", kSceneDark, 80, -1, 85, 80 * (100 - 35 * 100 / 70) / 100},
      {"chroma above 120", kSceneDark, 80, -1, 121, 0},
  };
  for (const Case& c : cases) {
    QORAutoFixState s;
    QORSceneDecision& d = s.decision;
    // The pointer must be set by hand because no classification runs here, and the chroma is read
    // through it.
    d.analysis = &s.analysis;
    d.type = c.type;
    d.strength = c.strength;
    // A face luma of -1 means no face. With a face, the face decides and not the strength passed
    // in: at 159 the target is 160, so strength 0 becomes 100, while at 160 nothing is asked and
    // 50 becomes 0.
    if (c.faceLuma >= 0) {
      d.faceCount = 1;
      d.faceColour[0].luma = static_cast<int16_t>(c.faceLuma);
    }
    // Chroma weakens the strength between 50 and 120. At 85 the loss is 35 x 100 / 70 = 50
    // percent, so 80 becomes 40.
    s.analysis.cells[QORAutoFixAnalysis::GridCell(2, 3)].ycc[QORAutoFixCell::Cb].mean = static_cast<int16_t>(c.cellCb);
    TQAutoFix_LocalStrength(d);
    EXPECT_EQ(d.strength, c.result) << c.name;
  }
}

TEST(AutoFixScene, StatisticsHonourManualExposureAndWhiteBalance) {
  Pictures p = Ramp(60, 40);
  QORAutoFixState s;
  Sensed(s, p, {Face(5, 5, 25, 25)});
  TQAutoFix_ClassifyScene(&s);
  s.decision.type = kScenePortrait;  // any face darker than its target asks for brightening
  s.exifUseRequested = 1;
  s.exif.version = 230;
  s.exif.exposureMode = 1;
  TQAutoFix_SenseStatistics(&p.rgb, &p.ycc, &s);
  // Manual exposure is taken as the photographer's choice, so the face's need for brightening is
  // overruled.
  EXPECT_EQ(s.autoFixStrength, 0);
  EXPECT_EQ(s.exposureModeManual, 1);

  s.exif.exposureMode = 0;
  // The second pass runs on the same state with only the exposure mode changed, so the earlier 0
  // must not stick.
  TQAutoFix_SenseStatistics(&p.rgb, &p.ycc, &s);
  EXPECT_EQ(s.autoFixStrength, s.decision.strength);
  EXPECT_FALSE(s.exifForgotten);
  EXPECT_EQ(CodeOf([&] { TQAutoFix_SenseStatistics(&p.rgb, nullptr, &s); }), 3);
}

TEST(AutoFixScene, UnsureVoteOrLandscapeWithoutAFaceGetsNoLocalBrightening) {
  struct Case {
    const char* name;
    int type, confidence, sceneRequest, sceneCaptureType;  // -1: no EXIF record used
    bool face, brightened;
  };
  const Case cases[] = {
      {"unsure vote", kSceneLandscape, 30, -1, -1, false, false},
      {"landscape vote without a face", kSceneLandscape, 60, -1, -1, false, false},
      {"landscape vote with a dark face", kSceneLandscape, 40, -1, -1, true, true},
      {"dark vote without a face", kSceneDark, 40, -1, -1, false, true},
      {"unsure vote, landscape asked for", kSceneLandscape, 20, 1, -1, false, true},
      {"unsure vote, EXIF says landscape", kSceneLandscape, 20, -1, 1, false, true},
  };
  for (const Case& c : cases) {
    Pictures p = Ramp(60, 40);
    QORAutoFixState s;
    // The face sits on the ramp's dark end, below its target luma.
    if (c.face) Sensed(s, p, {Face(2, 5, 14, 20)});
    else Sensed(s, p);
    // Classification comes first because it fills the whole decision; the three fields set next
    // would otherwise be overwritten.
    TQAutoFix_ClassifyScene(&s);
    // Many dim cells behind the vote: a strength the landscape and the dark scene keep.
    s.decision.type = c.type;
    s.decision.confidence = c.confidence;
    // 70 lies above the limit of 46 that the landscape class needs, so a result of 0 can come only
    // from the confidence or the missing face.
    s.decision.strength = 70;
    s.sceneRequest = c.sceneRequest;
    if (c.sceneCaptureType >= 0) {
      s.exifUseRequested = 1;
      // The version is needed along with the capture type, since a record with an unaccepted
      // version is ignored.
      s.exif.version = 230;
      s.exif.sceneCaptureType = c.sceneCaptureType;
    }
    TQAutoFix_SenseStatistics(&p.rgb, &p.ycc, &s);
    EXPECT_EQ(s.autoFixStrength > 0, c.brightened) << c.name << ": strength " << s.autoFixStrength;
    // Both copies of the strength must agree, also when it is dropped to 0; code reading either
    // one would otherwise act on a different value.
    EXPECT_EQ(s.autoFixStrength, s.decision.strength) << c.name;
  }
}

// The producer keeps a strength only for a photo with dark regions to brighten; a washed-out
// photo without a face has none, whatever the scene decision asked for.
TEST(AutoFixScene, WashedOutPhotoWithoutAFaceGetsNoLocalBrightening) {
  struct Case {
    const char* name;
    int darkest;  // luma of the ramp's dark end
    bool face, brightened;
  };
  const Case cases[] = {
      {"dark shadows", 10, false, true},
      {"shadows no darker than 85", 85, false, false},
      {"shadows no darker than 85, a face below its target", 85, true, true},
  };
  for (const Case& c : cases) {
    Pictures p(90, 60, [&](int x, int y) {
      // Only the dark end moves: red runs from 10 or 85 up to 210 over the 90 columns, so the
      // cases differ in their shadows and not in their highlights.
      const int v = c.darkest + (210 - c.darkest) * x / 89;
      return Rgb{v, std::max(0, v - y % 7), std::max(0, v - 30)};
    });
    QORAutoFixState s;
    if (c.face) Sensed(s, p, {Face(2, 10, 20, 40)});
    else Sensed(s, p);
    TQAutoFix_ClassifyScene(&s);
    s.decision.type = s.sceneClass = kSceneDark;
    s.colourBalance.colourTemperature = QORColourBalance::kNoEstimate;
    // The strength starts at 80 in each case and the statistics step is not called, so a value of
    // 0 afterwards is the producer's own decision.
    s.autoFixStrength = 80;
    s.correctionTable.setColorSpace(QOR3DRGB::sRGB);
    s.localTable.setColorSpace(QOR3DRGB::sRGB);
    TQAutoFix_Produce(&p.rgb, &p.ycc, &s);
    // The overall correction is made in all three cases; only the local part depends on dark
    // regions or a face.
    ASSERT_TRUE(s.correctionTable.GetValueSettingFlag()) << c.name;
    EXPECT_EQ(s.autoFixStrength > 0, c.brightened) << c.name << ": strength " << s.autoFixStrength;
    // The local table is filled exactly when a strength is left, so the flag and the strength can
    // be relied on together.
    EXPECT_EQ(s.localTable.GetValueSettingFlag(), c.brightened) << c.name;
  }
}

TEST(AutoFixScene, HostilePicturesGiveAnAnswer) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  struct Case {
    const char* name;
    int w, h;
    std::function<Rgb(int, int)> colour;
    int faces;
  };
  const Case cases[] = {
      {"1 x 1", 1, 1, [](int, int) { return Rgb{10, 200, 30}; }, 0},
      {"65500 x 20", 65500, 20, [](int x, int y) { return Rgb{x % 256, y * 12, 255 - x % 256}; }, 0},
      {"one colour", 50, 50, [](int, int) { return Rgb{0, 0, 255}; }, 0},
      {"pure noise", 200, 150, [&](int, int) { return Rgb{byte(rng), byte(rng), byte(rng)}; }, 0},
      {"more than ten faces", 200, 150, [](int x, int y) { return Rgb{x, y, 90}; }, 14},
  };
  for (const Case& c : cases) {
    // These sizes go straight to the analysis, without the engine's size check, so even a single
    // pixel has to pass through the 36-cell grid.
    Pictures p(c.w, c.h, c.colour);
    std::vector<QORFacePosition> faces;
    // The fourteen boxes overlap, and the last ends at 186 x 134 inside the 200 x 150 picture, so
    // the count is cut by the limit of ten alone.
    for (int i = 0; i < c.faces; ++i) faces.push_back(Face(i * 12, i * 8, i * 12 + 30, i * 8 + 30));
    QORAutoFixState s;
    s.exifUseRequested = 1;
    // The version is an accepted one on purpose: with any other the record would be ignored and
    // the bad values, such as a time of -5 over 0, never read.
    s.exif = {230, {-5, 0}, 0x7FFFFFFF, 77, -3, 123456, 1};
    EXPECT_EQ(CodeOf([&] {
                Sensed(s, p, faces);
                TQAutoFix_ClassifyScene(&s);
                TQAutoFix_SenseStatistics(&p.rgb, &p.ycc, &s);
              }),
              0)
        << c.name;
    // Whatever the input, the strength must stay a percentage from 0 to 100.
    EXPECT_GE(s.autoFixStrength, 0) << c.name;
    EXPECT_LE(s.autoFixStrength, 100) << c.name;
    EXPECT_LE(s.analysis.faceCount, 10) << c.name;
  }
}
