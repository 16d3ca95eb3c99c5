/*
 * Checks the red-eye code from single steps up to full engine runs, on small synthetic pictures.
 * Some tests call one step directly: the colour conversion, the presets, the mask and outline
 * trace, the core-hue rule, the dropping of nested boxes or the pairing. Others run detection or
 * correction as a whole, and the engine tests reach the same features through a parameter block
 * and its job history. Expected boxes are half-open, with right and bottom one past the last
 * pixel. Refused arguments are read as numeric codes, where 3 stands for a bad argument and 0 for
 * success.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "phototune/engine/QORParamState.h"
#include "phototune/redeye/RedEyeCorrect.h"
#include "phototune/redeye/RedEyeDetect.h"
#include "PreviewRun.h"
#include "TestImages.h"
#include "testbed/pictures/RedEyePortrait.h"

using phototune::test::At;
using phototune::test::CodeOf;
using phototune::test::Constant;
using phototune::test::PreviewRun;

namespace {

// A skin-toned picture with red discs painted in at (x, y) of radius r.
struct Disc {
  // The painting test is "distance squared <= r squared", so radius 0 still paints one pixel, and
  // radius 6 covers 13 pixels across.
  int x, y, r;
};
// Paints all discs in one fixed red over uniform skin. A disc that crosses the picture's edge is
// simply cut off there, because only pixels inside the picture are visited; the border case relies
// on this.
QORImagesRAW8_0 SkinWith(int w, int h, std::initializer_list<Disc> discs, uint8_t red = 200) {
  QORImagesRAW8_0 img;
  img.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.RowPtr(y) + 3 * x;
      p[0] = 200, p[1] = 160, p[2] = 140;
      for (const Disc& d : discs)
        if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.r * d.r) p[0] = red, p[1] = 30, p[2] = 35;
    }
  return img;
}

// Goes straight from mask to outline trace with the removal preset, so a test sees the boxes
// without calling TQRedEye_Detect. The picture is taken by non-const reference, which is why
// callers keep theirs mutable.
std::vector<QORRect> Traced(QORImagesRAW8_0& img) {
  QORRedEyeParam p;
  p.SetAutoRedeyePreset();
  QORImageY8 mask;
  TQRedEye_MakeMask(img, mask);
  std::vector<QORRect> c;
  TQRedEye_TraceCandidates(mask, p, c);
  return c;
}

// A 16-bit picture of one colour with a disc of another at its centre.
QORImageRAW8_8 PupilPicture(int size, uint16_t r, uint16_t g, uint16_t b) {
  // Samples are 8-bit values scaled by 256. For size 60 the disc has radius 10 around (30, 30), so
  // the rectangle 25..35 used by the correction tests lies well inside the pupil.
  QORImageRAW8_8 img = Constant(size, size, 200 * 256);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (std::hypot(x - size / 2, y - size / 2) <= size / 6.0) {
        uint16_t* p = img.RowPtr(y) + 3 * x;
        p[0] = r, p[1] = g, p[2] = b;
      }
  return img;
}

using testbed::pictures::Portrait;
using testbed::pictures::Pupil;

// Copies row by row, because the portrait is packed at width * 3 bytes per row while the analysis
// picture has a row layout of its own.
QORImagesRAW8_0 Analysis(Portrait& p) {
  QORImagesRAW8_0 img;
  img.Create(p.width, p.height);
  for (int y = 0; y < p.height; ++y) std::memcpy(img.RowPtr(y), p.At(0, y), size_t(p.width) * 3);
  return img;
}

// The eyes detection finds on the portrait in the mode, as their centres.
std::vector<QORPoint> Found(Portrait& p, int mode) {
  // The face list is handed over empty and the parameters are left as constructed, since
  // TQRedEye_Detect loads the preset that belongs to the mode. Mode 0 is the automatic removal,
  // mode 1 the fix, which also demands pairs.
  QORImagesRAW8_0 img = Analysis(p);
  std::vector<QORRect> eyes;
  std::vector<QORFacePosition> faces;
  QORRedEyeParam param;
  int count = 0;
  TQRedEye_Detect(&img, &eyes, &count, &faces, &param, int8_t(mode));
  std::vector<QORPoint> centres;
  for (const QORRect& r : eyes) centres.push_back(r.Center());
  return centres;
}

}  // namespace

// Hue is in degrees, saturation and value run from 0 to 255. For (200, 40, 40) saturation is 160 *
// 255 / 200 = 204. Grey and black have no spread between channels, and the rows pin their hue and
// saturation to 0.
TEST(RedEyeHSV, WorkedValues) {
  struct Row { int r, g, b, h, s, v; };
  const Row rows[] = {
      {255, 0, 0, 0, 255, 255},    {255, 255, 0, 60, 255, 255}, {0, 255, 0, 120, 255, 255},
      {0, 0, 255, 240, 255, 255},  {255, 0, 255, 300, 255, 255}, {128, 128, 128, 0, 0, 128},
      {0, 0, 0, 0, 0, 0},          {200, 40, 40, 0, 204, 200},
      // R = V: b' - g' with each product divided first: 200 - 50*60/150 = 180, 200 - 120*60/150 = 152.
      {200, 120, 50, 28, 191, 200},
  };
  for (const Row& r : rows) {
    const QORHSV hsv = TQRGBToHSV(r.r, r.g, r.b);
    EXPECT_EQ(hsv.h, r.h) << r.r << "," << r.g << "," << r.b;
    EXPECT_EQ(hsv.s, r.s) << r.r << "," << r.g << "," << r.b;
    EXPECT_EQ(hsv.v, r.v) << r.r << "," << r.g << "," << r.b;
  }
}

// Both presets leave the same five rules off; they differ in thresholds. A changed default shows
// up here before it shifts the results of the detection tests.
TEST(RedEyeParam, PresetsDifferWhereTheModesDo) {
  QORRedEyeParam fix, removal;
  fix.SetAutoFixPreset();
  removal.SetAutoRedeyePreset();
  for (int i = 0; i < QORRedEyeParam::kRuleCount; ++i) {
    const bool off = i == 1 || i == 14 || i == 16 || i == 20 || i == 26;
    EXPECT_EQ(fix.rule[i], !off) << i;
    EXPECT_EQ(removal.rule[i], !off) << i;
  }
  // In these rows the first field holds the value read from a preset and the second the number
  // expected, whichever preset the value came from.
  struct Row { double fix, removal; };
  const Row rows[] = {
      {fix.redHueShare, 0.3},  {removal.redHueShare, 0.4},   {fix.minAspect, 0.36},
      {removal.minAspect, 0.41}, {fix.pairMinDistance, 3.5}, {removal.pairMinDistance, 5.0},
      {double(fix.pairMaxDifference), 205}, {double(removal.pairMaxDifference), 200},
      {double(removal.rStepMin), 5}, {fix.ellipseScale, 1.5}, {double(fix.expChromaDistance), 3},
  };
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(r.fix, r.removal);
}

// The disc at (100, 100) with radius 6 covers 94..106, hence the half-open box 94..107. The disc
// at x = 4 would reach x = -2, so its blob touches the border and is refused. The size limits
// depend on the picture: 3 pixels across is too small in 400, 61 too large in 200.
TEST(RedEyeCandidates, ShapeAndPlaceRules) {
  struct Case {
    const char* what;
    QORImagesRAW8_0 img;
    std::vector<QORRect> expected;
  };
  Case cases[] = {
      {"a red disc is one candidate, its box", SkinWith(200, 200, {{100, 100, 6}}), {{94, 94, 107, 107}}},
      {"nothing red, nothing", SkinWith(200, 200, {}), {}},
      {"a single red pixel starts no trace", SkinWith(200, 200, {{100, 100, 0}}), {}},
      {"touching the border", SkinWith(200, 200, {{4, 100, 6}}), {}},
      {"too small for the picture", SkinWith(400, 400, {{200, 200, 1}}), {}},
      {"too large for the picture", SkinWith(200, 200, {{100, 100, 30}}), {}},
  };
  for (Case& c : cases) EXPECT_EQ(Traced(c.img), c.expected) << c.what;
}

TEST(RedEyeCandidates, TheCoreMustBeFlashRedNotAShadowsBrown) {
  // Only the core's hue decides here: every switched rule is off. A disc of the colour on
  // skin, its core the disc itself.
  struct Case {
    // The last field is the index of the rule expected to fail, or -1 when the box passes. By the
    // usual hue formula (150, 75, 45) lies at 60 * 30 / 105, about 17 degrees, above the limit of
    // 13. (200, 30, 70) lies at about -14, that is 346, and still passes: the limit must act on
    // the yellow side only, and hues just below 360 must not be read as large.
    const char* what;
    uint8_t red, green, blue;
    double limit;
    int failed;
  };
  const Case cases[] = {
      {"flash red, as much blue as green", 205, 38, 42, 13, -1},
      {"red leaning to magenta, hue past 360", 200, 30, 70, 13, -1},
      {"orange-brown of a shadow in skin", 150, 75, 45, 13, kRedEyeCoreHueRule},
      {"brown, but the test switched off", 150, 75, 45, 0, -1},
  };
  for (const Case& c : cases) {
    QORImagesRAW8_0 img = SkinWith(200, 200, {{100, 100, 6}});
    // Repaints exactly the disc SkinWith drew, as 36 is 6 squared, so the surrounding skin stays
    // the same in each case.
    for (int y = 94; y <= 106; ++y)
      for (int x = 94; x <= 106; ++x)
        if ((x - 100) * (x - 100) + (y - 100) * (y - 100) <= 36) {
          uint8_t* p = img.RowPtr(y) + 3 * x;
          p[0] = c.red, p[1] = c.green, p[2] = c.blue;
        }
    QORRedEyeParam param;
    param.SetAutoRedeyePreset();
    // With the switched rules off, only the core's hue can reject the box. That test has no switch
    // in this array; a limit of 0 turns it off, as the last case shows.
    std::fill(std::begin(param.rule), std::end(param.rule), false);
    param.coreHueMax = c.limit;
    EXPECT_EQ(TQRedEye_FailedRule(img, param, QORRect(94, 94, 107, 107)), c.failed) << c.what;
  }
}

TEST(RedEyeCandidates, AnOutlinePassingItsStartTwiceIsTracedWhole) {
  // Two discs joined through the start pixel: the walk meets the start pixel between them and
  // must go on round the second disc.
  QORImagesRAW8_0 img = SkinWith(200, 200, {{90, 100, 6}, {110, 100, 6}});
  // Row 93 lies just above both discs, whose top is row 94, and bridges them into one blob. Blue
  // keeps its skin value here, and the bridge must still count as red for the expected box to
  // start at 93.
  for (int x = 90; x <= 110; ++x) img.RowPtr(93)[3 * x] = 200, img.RowPtr(93)[3 * x + 1] = 30;
  QORRedEyeParam p;
  p.SetAutoRedeyePreset();
  p.minAspect = 0;  // the joined shape is wide
  // The shape limits are set to zero so that the joined outline is not rejected before its box can
  // be checked.
  p.minPerimeterAgreement = 0;
  p.minFill = 0;
  QORImageY8 mask;
  TQRedEye_MakeMask(img, mask);
  std::vector<QORRect> c;
  TQRedEye_TraceCandidates(mask, p, c);
  ASSERT_FALSE(c.empty());
  // The box spans both discs: left 90 - 6 = 84, right 110 + 6 + 1 = 117, top at the bridge's row
  // 93, bottom 100 + 6 + 1 = 107. A trace that stopped early at its start pixel would give a
  // narrower box.
  EXPECT_EQ(c[0], QORRect(84, 93, 117, 107));
}

TEST(RedEyeCandidates, NoBlobShapeKeepsTheTracerWalking) {
  // A comb of one-pixel teeth and a checkerboard: outlines that pass pixels many times.
  QORImageY8 mask;
  mask.Create(120, 120);
  // The ten solid rows at the top join all the teeth into one blob, and between the teeth the
  // checkerboard adds pixels that touch diagonally.
  for (int y = 10; y < 110; ++y)
    for (int x = 10; x < 110; ++x) mask.RowPtr(y)[x] = (y < 20 || x % 3 == 0) ? 255 : ((x + y) % 2 ? 255 : 0);
  QORRedEyeParam p;
  p.SetAutoRedeyePreset();
  std::vector<QORRect> c;
  TQRedEye_TraceCandidates(mask, p, c);  // ends: the test is that it returns
  EXPECT_LE(c.size(), size_t(kRedEyeMaxCandidates));
}

// Sides are counted with both end coordinates, so 100..104 has side 5 and area 25. In the last
// case the larger box has side 6 and area 36, which is below 25 * 1.5 = 37.5, so both stay.
TEST(RedEyeCandidates, NestedCandidatesKeepTheLarger) {
  struct Case {
    const char* what;
    std::vector<QORRect> in;
    size_t kept;
  };
  const Case cases[] = {
      {"small inside large", {{100, 100, 104, 104}, {96, 96, 110, 110}}, 1},
      {"equal areas side by side", {{100, 100, 110, 110}, {112, 100, 122, 110}}, 2},
      {"far apart", {{100, 100, 104, 104}, {300, 300, 314, 314}}, 2},
      // d = 20 = 4s with s = 5: k = 1.5; 25 * 1.5 = 37.5 < 64 drops, a second-sized one stays.
      {"at four sides, four times the area", {{100, 100, 104, 104}, {120, 100, 127, 107}}, 1},
      {"at four sides, a little larger", {{100, 100, 104, 104}, {120, 100, 125, 105}}, 2},
  };
  for (const Case& c : cases) {
    std::vector<QORRect> v = c.in;
    TQRedEye_DropNested(v);
    EXPECT_EQ(v.size(), c.kept) << c.what;
  }
}

TEST(RedEyeCandidates, PairsNeedAPartnerOfLikeSizeDistanceAndLook) {
  QORRedEyeParam p;
  p.SetAutoFixPreset();
  // A distance of 240 exceeds the fix preset's pairMaxDifference of 205, so the "unlike" case
  // fails on looks alone, with size and spacing the same as in the accepted pair.
  const QORRedEyeDescriptor alike{}, other = [] {
    QORRedEyeDescriptor d{};
    d.fill(10);  // 240 apart from `alike`
    return d;
  }();
  struct Case {
    const char* what;
    std::vector<QORRect> eyes;
    std::vector<QORRedEyeDescriptor> look;
    size_t kept;
  };
  // Spacing is judged in pupil sizes: for boxes about 10 wide, 80 apart is about eight sizes and
  // accepted, while 20 apart is about two and falls below the preset's minimum of 3.5.
  const Case cases[] = {
      {"a lone pupil", {{100, 100, 110, 110}}, {alike}, 0},
      {"two pupils eight sizes apart", {{100, 100, 110, 110}, {180, 100, 190, 110}}, {alike, alike}, 2},
      {"too close", {{100, 100, 110, 110}, {120, 100, 130, 110}}, {alike, alike}, 0},
      {"too far", {{100, 100, 110, 110}, {300, 100, 310, 110}}, {alike, alike}, 0},
      {"one much smaller", {{100, 100, 110, 110}, {180, 100, 185, 105}}, {alike, alike}, 0},
      {"unlike", {{100, 100, 110, 110}, {180, 100, 190, 110}}, {alike, other}, 0},
  };
  for (const Case& c : cases) {
    std::vector<QORRect> eyes = c.eyes;
    // Boxes and descriptors are parallel lists edited in place. Both must shrink together, or a
    // descriptor would end up belonging to another eye.
    std::vector<QORRedEyeDescriptor> look = c.look;
    TQRedEye_KeepPairs(p, eyes, look);
    EXPECT_EQ(eyes.size(), c.kept) << c.what;
    EXPECT_EQ(look.size(), c.kept) << c.what;
  }
}

TEST(RedEyeDetect, ArgumentsAndModes) {
  QORImagesRAW8_0 img = SkinWith(64, 64, {});
  // The list starts with one box and the count at -1, so the test can tell appending from
  // replacing and see that the count covers only the eyes found by this call.
  std::vector<QORRect> out{{1, 1, 2, 2}};
  std::vector<QORFacePosition> faces;
  QORRedEyeParam p;
  int count = -1;
  EXPECT_EQ(CodeOf([&] { TQRedEye_Detect(&img, &out, &count, nullptr, &p, 0); }), 3);
  EXPECT_EQ(CodeOf([&] { TQRedEye_Detect(nullptr, &out, &count, &faces, &p, 0); }), 3);
  EXPECT_EQ(CodeOf([&] { TQRedEye_Detect(&img, &out, &count, &faces, &p, 2); }), 3);
  TQRedEye_Detect(&img, &out, &count, &faces, &p, 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out.size(), 1u);  // appended to, not replaced
  // Detection overwrites the caller's parameters with the mode's preset: 205 after mode 1, then
  // 200 after mode 0. Values set beforehand do not survive in these fields.
  EXPECT_EQ(p.pairMaxDifference, 205);
  TQRedEye_Detect(&img, &out, &count, &faces, &p, 0);
  EXPECT_EQ(p.pairMaxDifference, 200);
}

TEST(RedEyeCorrect, AutomaticArgumentsAndRectangles) {
  QORImageRAW8_8 img = PupilPicture(60, 200 * 256, 30 * 256, 35 * 256);
  QORRedEyeParam p;
  p.SetAutoRedeyePreset();
  std::vector<QORRect> eyes{{25, 25, 35, 35}};
  // Levels 1 to 3 are valid, so 0 and 4 are the nearest refused values. The eye count is checked
  // too: 5001 and -1 are refused, and so is a null list with a count of 1.
  EXPECT_EQ(CodeOf([&] { TQRedEye_CorrectAuto(&img, &img, &eyes, 1, &p, 0); }), 3);
  EXPECT_EQ(CodeOf([&] { TQRedEye_CorrectAuto(&img, &img, &eyes, 1, &p, 4); }), 3);
  EXPECT_EQ(CodeOf([&] { TQRedEye_CorrectAuto(&img, &img, &eyes, 5001, &p, 2); }), 3);
  EXPECT_EQ(CodeOf([&] { TQRedEye_CorrectAuto(&img, &img, &eyes, -1, &p, 2); }), 3);
  EXPECT_EQ(CodeOf([&] { TQRedEye_CorrectAuto(&img, &img, nullptr, 1, &p, 2); }), 3);
  // Rectangles outside the picture or empty are passed over without an error.
  std::vector<QORRect> hostile{{-5, 10, 5, 20}, {50, 50, 70, 70}, {30, 30, 30, 40}, {40, 40, 35, 45}};
  // The input is also the output, so a copy is needed to prove that nothing changed. A reversed
  // rectangle is among those skipped; the manual correction, by contrast, accepts reversed
  // corners.
  const QORImageRAW8_8 before = img;
  TQRedEye_CorrectAuto(&img, &img, &hostile, 4, &p, 2);
  EXPECT_EQ(std::memcmp(before.RowPtr(0), img.RowPtr(0), size_t(img.GetStride()) * 60), 0);
  TQRedEye_CorrectAuto(&img, &img, &eyes, 1, &p, 3);
  // The rim sample below is 7 rows above the centre, still within the painted disc of radius 10.
  // It therefore starts out red, and keeping that red shows the correction fading out towards the
  // ellipse's edge.
  EXPECT_LT(At(img, 30, 30, 0), 100 * 256);       // the pupil's centre goes dark
  // The rim of the ellipse (d = 1) keeps its colour, but for the round trip through YCbCr.
  EXPECT_NEAR(At(img, 30, 30 - 7, 0), 200 * 256, 2);
  EXPECT_DOUBLE_EQ(p.luminanceStrength, 1.0);
  EXPECT_DOUBLE_EQ(p.chromaStrength, 1.0);
}

TEST(RedEyeCorrect, ABlackPupilStopsTheCallAndSaysWhatWasSkipped) {
  // The output starts at 1234, so reading 0 afterwards proves that the input was copied even
  // though the correction stopped at the first rectangle.
  QORImageRAW8_8 black = Constant(60, 60, 0), out = Constant(60, 60, 1234);
  QORRedEyeParam p;
  p.SetAutoRedeyePreset();
  std::vector<QORRect> eyes{{25, 25, 35, 35}, {5, 5, 15, 15}, {40, 40, 50, 50}};
  // Capturing has to start before the call, since the message on stderr is how the test learns
  // which rectangle stopped it and which were skipped.
  testing::internal::CaptureStderr();
  TQRedEye_CorrectAuto(&black, &out, &eyes, 3, &p, 2);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(At(out, 0, 0), 0);  // output is a copy of input
  EXPECT_NE(said.find("rectangle 0"), std::string::npos) << said;
  EXPECT_NE(said.find("1..2 skipped"), std::string::npos) << said;
}

TEST(RedEyeCorrect, ManualRectangles) {
  struct Case {
    const char* what;
    QORRect rect;
    int code;
    bool changes;
  };
  // Right and bottom may equal the picture's size, so 0..60 is valid. An over-long rectangle is
  // not an error: at 10 x 40 the call succeeds and leaves the pixels alone, while 10 x 30 is still
  // corrected.
  const Case cases[] = {
      {"around the pupil", {25, 25, 35, 35}, 0, true},
      {"corners reversed", {35, 35, 25, 25}, 0, true},
      {"outside the picture", {-10, 20, 5, 30}, 3, false},
      {"beyond the right side", {50, 20, 70, 30}, 3, false},
      {"empty", {30, 30, 30, 30}, 3, false},
      {"a line", {20, 30, 40, 30}, 3, false},
      {"the whole picture", {0, 0, 60, 60}, 0, true},
      {"10 x 40 is too elongated", {25, 10, 35, 50}, 0, false},
      {"10 x 30 is corrected", {25, 15, 35, 45}, 0, true},
  };
  for (const Case& c : cases) {
    // The correction works in place, so each case needs a fresh picture. Change is judged by the
    // red sample at the pupil's centre only.
    QORImageRAW8_8 img = PupilPicture(60, 200 * 256, 30 * 256, 35 * 256);
    const uint16_t before = At(img, 30, 30);
    EXPECT_EQ(CodeOf([&] { TQRedEye_CorrectManual(&img, &img, &c.rect, 2); }), c.code) << c.what;
    EXPECT_EQ(At(img, 30, 30) != before, c.changes) << c.what;
  }
  QORImageRAW8_8 img = PupilPicture(60, 200 * 256, 30 * 256, 35 * 256), tiny = Constant(7, 20, 100);
  const QORRect r{25, 25, 35, 35}, inTiny{1, 1, 5, 5};
  EXPECT_EQ(CodeOf([&] { TQRedEye_CorrectManual(&img, &img, &r, 0); }), 3);
  EXPECT_EQ(CodeOf([&] { TQRedEye_CorrectManual(&img, &img, nullptr, 2); }), 3);
  // The rectangle lies inside this picture, so the refusal comes from the picture itself being
  // only 7 pixels wide.
  EXPECT_EQ(CodeOf([&] { TQRedEye_CorrectManual(&tiny, &tiny, &inTiny, 2); }), 3);
}

TEST(RedEyeEngine, ManualRegionsRunThroughTheEngine) {
  PreviewRun run;
  ASSERT_TRUE(run.ready);
  int level = 0;
  stFuncCurrentInfo info{};
  // A status level of -1 means that no job of the feature has been entered yet.
  QOR_AutoRedeyeRemovalStatus(&run.param, level, info);
  EXPECT_EQ(level, -1);
  QOR_ManualRedeyeRemovalStatus(&run.param, level, info);
  EXPECT_EQ(level, -1);
  QORRect reversed{40, 30, 20, 10}, other{2, 2, 12, 12};
  QOR_ManualRedeyeRemovalOn(&run.param, &reversed, 3);
  // A null region adds no job but leaves code 3 in lastError. The test clears it before running
  // the engine, and the later count of 2 confirms that only the two real regions were stored.
  QOR_ManualRedeyeRemovalOn(&run.param, nullptr, 3);
  EXPECT_EQ(run.param.lastError, 3);
  run.param.lastError = TQR_SUCCESS;
  ASSERT_TRUE(run.Exec());
  QOR_ManualRedeyeRemovalOn(&run.param, &other, 1);
  QOR_AutoRedeyeRemovalOn(&run.param, 2);
  ASSERT_TRUE(run.Exec());
  EXPECT_EQ(QOR_ManualRedeyeRemovalPosNum(&run.param), 2);
  int levels[2] = {0, 0};
  QORRect rects[2];
  // Positions are returned from the current entry, so index 0 is the region added last, with its
  // level 1.
  QOR_ManualRedeyeRemovalPos(&run.param, levels, rects, 1);
  EXPECT_EQ(levels[0], 1);
  EXPECT_EQ(rects[0], other);
  EXPECT_EQ(levels[1], 0);  // count 1: only the current entry
  QOR_AutoRedeyeRemovalStatus(&run.param, level, info);
  EXPECT_EQ(level, 2);
  EXPECT_TRUE(info.isEnabled);
  // A level outside 1..3 fails the run that uses it.
  QOR_AutoRedeyeRemovalOn(&run.param, 4);
  EXPECT_FALSE(run.Exec());
}

TEST(RedEyeDetect, PaintedPortraitsShowEachRule) {
  using namespace testbed::pictures;
  struct Case {
    const char* what;
    std::vector<Pupil> pupils;
    size_t removal, fix;  // eyes found by the automatic removal and by the fix's pairs
  };
  const Portrait face = Face();
  const int l = LeftEyeX(face), r = RightEyeX(face), y = EyeY(face);
  // The expected counts differ where pairing matters: removal accepts a lone eye, the fix drops
  // it. Pupils 35 apart with boxes 11 wide are about 3.2 sizes apart, under the fix's minimum of
  // 3.5, so only removal keeps them.
  const Case cases[] = {
      {"two red pupils", {{l, y, 5}, {r, y, 5}}, 2, 2},
      {"small pupils", {{l, y, 3}, {r, y, 3}}, 2, 2},
      {"pupils too small for the picture", {{l, y, 1}, {r, y, 1}}, 0, 0},
      {"one eye only: no pair", {{l, y, 5}}, 1, 0},
      {"eyes too close for a pair", {{l, y, 5}, {l + 35, y, 5}}, 2, 0},
      {"pupils hardly red", {{l, y, 5, {128, 84, 80}}, {r, y, 5, {128, 84, 80}}}, 0, 0},
      {"red discs without an eye around them", {{l, y, 5, {205, 38, 42}, true, false}, {r, y, 5, {205, 38, 42}, true, false}}, 0, 0},
  };
  for (const Case& c : cases) {
    Portrait p = Face();
    for (const Pupil& pupil : c.pupils) PaintPupil(p, pupil);
    const std::vector<QORPoint> removal = Found(p, 0), fix = Found(p, 1);
    EXPECT_EQ(removal.size(), c.removal) << c.what;
    EXPECT_EQ(fix.size(), c.fix) << c.what;
    // Counts alone could hide a false hit that replaces a missed pupil, so each eye found by
    // removal must also lie within one pixel of a painted one.
    for (const QORPoint& e : removal) {
      const bool onAPupil = std::any_of(c.pupils.begin(), c.pupils.end(), [&](const Pupil& q) {
        return std::abs(e.x - q.x) <= 1 && std::abs(e.y - q.y) <= 1;
      });
      EXPECT_TRUE(onAPupil) << c.what << ": " << e.x << "," << e.y;
    }
  }
  Portrait nothing = Face();
  testbed::pictures::PaintBall(nothing, 285, 199, 18);
  EXPECT_TRUE(Found(nothing, 0).empty());
}

TEST(RedEyeDetect, AFaceLitFromOneSideKeepsItsPair) {
  // Light from the left: the right half of the face, its eye and lids, in shade. The pupils
  // take the flash alike.
  using namespace testbed::pictures;
  for (double shade : {1.0, 0.8, 0.7}) {
    Portrait p = Face();
    const int l = LeftEyeX(p), r = RightEyeX(p), y = EyeY(p);
    // The order matters: eyes are painted first, then the right half is darkened, and the pupils
    // go on last. Shading after the pupils would dim one of them and defeat the case of equal
    // flash. Shade 1.0 is the unshaded baseline.
    PaintEye(p, l, y, 5);
    PaintEye(p, r, y, 5);
    for (int yy = 0; yy < p.height; ++yy)
      for (int x = p.width / 2; x < p.width; ++x)
        for (int c = 0; c < 3; ++c) p.At(x, yy)[c] = static_cast<uint8_t>(p.At(x, yy)[c] * shade);
    for (int x : {l, r}) PaintPupil(p, {x, y, 5, {205, 38, 42}, true, false});
    EXPECT_EQ(Found(p, 1).size(), 2u) << "shade " << shade;
  }
}

TEST(RedEyeEngine, AutomaticRemovalDarkensThePupilsAndLeavesTheBall) {
  Portrait p = testbed::pictures::RedEyePortrait();
  std::vector<uint8_t> out(p.rgb.size());
  QORParam param;
  param.state = QOR_ParamInit(&param);
  {
    // The inner block destroys the engine and its image wrappers before QOR_ParamExit releases the
    // state they were run with.
    QOR qor;
    QORImageBase in, result;
    in.SetImageData(p.width, p.height, p.width * 3, p.rgb.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    result.SetImageData(p.width, p.height, p.width * 3, out.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    ASSERT_TRUE(qor.SetImage(param, in));
    QOR_AutoRedeyeRemovalOn(&param, 2);
    ASSERT_TRUE(qor.ExecFinal(param, in, result));
    EXPECT_EQ(static_cast<QORParamState*>(param.state)->autoRedEye.count, 2);
  }
  QOR_ParamExit(param.state);
  const auto at = [&](const std::vector<uint8_t>& v, int x, int y) { return &v[(size_t(y) * p.width + x) * 3]; };
  const int y = testbed::pictures::EyeY(p);
  for (int x : {testbed::pictures::LeftEyeX(p), testbed::pictures::RightEyeX(p)}) {
    const uint8_t *before = at(p.rgb, x + 1, y + 1), *after = at(out, x + 1, y + 1);
    // Redness is measured as red minus green, one pixel off the pupil's centre, and must fall
    // below half of what it was. The ball is checked at its centre pixel, which has to stay
    // identical to the byte.
    EXPECT_LT(after[0] - after[1], (before[0] - before[1]) / 2) << x;
  }
  EXPECT_EQ(std::memcmp(at(p.rgb, 285, 199), at(out, 285, 199), 3), 0);
}
