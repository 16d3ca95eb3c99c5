// The automatic fix through the engine: its QOR functions, its stage bits and its guard,
// on pictures made here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "phototune/engine/QOR.h"
#include "phototune/engine/QORFunctions.h"
#include "phototune/engine/QORParamState.h"

namespace {

// Channel averages kept as doubles, so a small shift between two runs is not rounded away. The
// luma weights add up to 1, so equal channels give back their own value.
struct Means {
  double r = 0, g = 0, b = 0;
  double Luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

// Expects packed three-byte pixels in r, g, b order without row padding. An empty buffer would
// divide zero by zero and return NaN means, which fail any greater-than or less-than check.
Means MeansOf(const std::vector<uint8_t>& px) {
  Means m;
  const size_t n = px.size() / 3;
  for (size_t i = 0; i < n; ++i) {
    m.r += px[3 * i];
    m.g += px[3 * i + 1];
    m.b += px[3 * i + 2];
  }
  m.r /= n, m.g /= n, m.b /= n;
  return m;
}

// A dull, dark, blue-tinted scene: a grey sky, a sunlit wall of a skin-like colour, dark
// ground and a few bright windows, at 55 % of its light under a bluish cast.
std::vector<uint8_t> DarkBluePhoto(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  // The fixed seed gives the same picture for the same size on each call, so cases that build it
  // afresh compare like with like.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> grain(-8, 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double r, g, b;
      if (y < h / 3) {
        r = g = b = 200 - 30.0 * y / h;
      } else if (y < 2 * h / 3) {
        // One grain value shifts all three channels of a pixel: the noise changes brightness but
        // keeps the channel differences that make the wall skin-like.
        const int n = grain(rng);
        r = 220 + n, g = 130 + n, b = 90 + n;
      } else {
        const int n = grain(rng);
        r = 80 + n, g = 72 + n, b = 60 + n;
      }
      // The windows are 8 x 8 blocks that replace the band's colour, so this comes after the
      // bands. At 96 x 64 they cover x 0 to 7 and 72 to 79, y 24 to 31, all inside the wall.
      if ((x / 8) % 9 == 0 && (y / 8) % 7 == 3) r = g = b = 250;
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      // Even a window's 250 comes out as 110, 123 and 158, so no pixel is near white and there is
      // room to brighten.
      p[0] = static_cast<uint8_t>(std::clamp(r * 0.55 * 0.8, 0.0, 255.0));
      p[1] = static_cast<uint8_t>(std::clamp(g * 0.55 * 0.9, 0.0, 255.0));
      p[2] = static_cast<uint8_t>(std::clamp(b * 0.55 * 1.15, 0.0, 255.0));
    }
  return px;
}

// One context and engine on an 8-bit picture; Run writes the preview.
struct FixRun {
  int w, h;
  QORParam param;
  QOR qor;
  // The order matters: members are initialised as declared, and the constructor sizes out from in
  // after the pixels have been moved into it.
  std::vector<uint8_t> in, out;
  QORImageBase source, preview;

  FixRun(std::vector<uint8_t> pixels, int width, int height)
      : w(width), h(height), in(std::move(pixels)), out(in.size()) {
    param.state = QOR_ParamInit(&param);
    source.SetImageData(w, h, w * 3, in.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    preview.SetImageData(w, h, w * 3, out.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
  }
  // The state belongs to this struct and is released once, which is why copying is deleted: a copy
  // would release the same state again.
  ~FixRun() { QOR_ParamExit(param.state); }
  FixRun(const FixRun&) = delete;
  FixRun& operator=(const FixRun&) = delete;

  QORParamState& State() { return *static_cast<QORParamState*>(param.state); }
  bool Set() { return qor.SetImage(param, source); }
  bool Run() { return qor.Exec(param, preview); }
};

}  // namespace

TEST(AutoFixEngine, StatusOfAFreshContextAndAfterARun) {
  FixRun run(DarkBluePhoto(96, 64), 96, 64);
  // Each variable starts at the opposite of the value expected below, so a status call that left
  // one unwritten would fail.
  bool redEye = true, useExif = true, honour = false;
  int scene = 7;
  stFuncCurrentInfo info;
  QOR_AutoImageFixStatus(&run.param, redEye, useExif, honour, scene, info);
  EXPECT_FALSE(redEye);
  EXPECT_FALSE(useExif);
  EXPECT_TRUE(honour);
  EXPECT_EQ(scene, -1);
  EXPECT_FALSE(info.isEnabled);

  ASSERT_TRUE(run.Set());
  QOR_AutoImageFixOn(&run.param, false, true, false, 2);
  ASSERT_TRUE(run.Run()) << run.qor.GetErrorCode();
  QOR_AutoImageFixStatus(&run.param, redEye, useExif, honour, scene, info);
  EXPECT_FALSE(redEye);
  EXPECT_TRUE(useExif);
  EXPECT_FALSE(honour);
  EXPECT_EQ(scene, 2);
  EXPECT_TRUE(info.isEnabled && info.canJobBack);
  EXPECT_EQ(run.State().autoFix->sceneClass, kScenePortrait);

  // The short form honours CustomRendered and asks no scene.
  QOR_AutoImageFixOn(&run.param, true, false);
  // The picture is not set again. The new job replaces the old one, so the scene request goes from
  // 2 back to -1.
  ASSERT_TRUE(run.Run());
  QOR_AutoImageFixStatus(&run.param, redEye, useExif, honour, scene, info);
  EXPECT_TRUE(redEye && honour);
  EXPECT_EQ(scene, -1);
}

TEST(AutoFixEngine, DarkBluePhotoIsBrightenedAndNeutralisedAndOffGivesItBack) {
  FixRun run(DarkBluePhoto(160, 120), 160, 120);
  ASSERT_TRUE(run.Set());
  ASSERT_TRUE(run.Run());
  const std::vector<uint8_t> plain = run.out;
  // Without a job the engine must return the source byte for byte; this makes plain a valid
  // baseline for both comparisons below.
  EXPECT_EQ(plain, run.in);

  QOR_AutoImageFixOn(&run.param, false, true, true, -1);
  ASSERT_TRUE(run.Run()) << run.qor.GetErrorCode();
  const Means before = MeansOf(plain), after = MeansOf(run.out);
  EXPECT_GT(after.Luma(), before.Luma() + 10);
  // The wall's skin-like colour lets the colour balance estimate the light.
  EXPECT_LT(run.State().autoFix->colourBalance.colourTemperature, 10000);
  // The averages mix a bluish sky with a reddish wall, so the check asks for less blue relative to
  // red, not for a neutral mean.
  EXPECT_LT(after.b - after.r, before.b - before.r);
  EXPECT_EQ(run.State().autoFix->decision.analysisValid, 1);

  QOR_AutoImageFixOff(&run.param);
  ASSERT_TRUE(run.Run());
  // The source is not set again either, so equality shows that the job left no trace in it.
  EXPECT_EQ(run.out, plain);
}

TEST(AutoFixEngine, CustomRenderedPhotoIsLeftAloneWhenTheJobHonoursIt) {
  struct Case {
    bool honour;
    int customRendered;
    bool corrected;
  };
  const Case cases[] = {{true, 1, false}, {false, 1, true}, {true, 0, true}};
  for (const Case& c : cases) {
    // A new context for each case keeps a table filled by one case from being seen by the next.
    FixRun run(DarkBluePhoto(96, 64), 96, 64);
    QOR_SetExifCustomRendered(&run.param, c.customRendered);
    ASSERT_TRUE(run.Set());
    QOR_AutoImageFixOn(&run.param, false, false, c.honour, -1);
    ASSERT_TRUE(run.Run()) << run.qor.GetErrorCode();
    EXPECT_EQ(run.out != run.in, c.corrected) << c.honour << " " << c.customRendered;
    // The flag tells a photo that was skipped from one corrected by a table that happens to change
    // nothing.
    EXPECT_EQ(run.State().autoFix->correctionTable.GetValueSettingFlag(), c.corrected);
  }
}

TEST(AutoFixEngine, SceneStepRunsAgainOnlyWhenExifUseOrSceneRequestChange) {
  FixRun run(DarkBluePhoto(96, 64), 96, 64);
  ASSERT_TRUE(run.Set());
  QOR_AutoImageFixOn(&run.param, false, false, true, -1);
  ASSERT_TRUE(run.Run());
  // This reference is used across three runs, so it relies on the state object staying in place
  // between them.
  QORAutoFixState& fix = *run.State().autoFix;
  EXPECT_EQ(fix.exifUseRequested, 0);
  EXPECT_EQ(fix.sceneRequest, -1);
  // A marker the scene step would overwrite.
  fix.sceneConfidence = 77;
  // An identical job must skip the scene step, which is visible because the marker 77 survives the
  // run.
  QOR_AutoImageFixOn(&run.param, false, false, true, -1);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(fix.sceneConfidence, 77);
  QOR_AutoImageFixOn(&run.param, false, false, true, 3);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(fix.sceneClass, kSceneNight);
  EXPECT_NE(fix.sceneConfidence, 77);
}

TEST(AutoFixEngine, HostilePicturesGiveAnAnswer) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> byte(0, 255);
  struct Case {
    const char* name;
    int w, h;
    int kind;  // 0 one colour, 1 noise, 2 ramp
    bool exifOutOfRange;
    bool accepted;
  };
  const Case cases[] = {
      {"1 x 1", 1, 1, 2, false, false},
      {"65500 x 20", 65500, 20, 2, false, false},
      {"65500 x 32", 65500, 32, 2, false, true},
      {"one colour", 64, 48, 0, false, true},
      {"pure noise", 128, 96, 1, false, true},
      {"EXIF out of range", 96, 64, 2, true, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> px(static_cast<size_t>(c.w) * c.h * 3);
    // The ramp takes the column from the pixel index and scales it so column 0 gives 0 and the
    // last gives 255, equal in all three channels. The max avoids a division by zero at width 1.
    for (size_t i = 0; i < px.size(); ++i)
      px[i] = c.kind == 0 ? 90 : c.kind == 1 ? static_cast<uint8_t>(byte(rng)) : static_cast<uint8_t>((i / 3) % c.w * 255 / std::max(1, c.w - 1));
    FixRun run(std::move(px), c.w, c.h);
    if (c.exifOutOfRange) {
      QOR_SetExifVersion(&run.param, 230);
      QOR_SetExifExpMode(&run.param, 9);
      QOR_SetExifWBMode(&run.param, -4);
      QOR_SetExifFlash(&run.param, 0x7FFFFFFF);
      QOR_SetExifSceneCaptureType(&run.param, 1000);
      QOR_SetExifExpTime(&run.param, {-1, 0});
    }
    const bool set = run.Set();
    EXPECT_EQ(set, c.accepted) << c.name;
    // A refused picture must leave an error code, and there is nothing to run, so the case ends
    // here.
    if (!set) {
      EXPECT_NE(run.qor.GetErrorCode(), TQR_SUCCESS) << c.name;
      continue;
    }
    QOR_AutoImageFixOn(&run.param, false, true, true, -1);
    EXPECT_TRUE(run.Run()) << c.name << " " << run.qor.GetErrorCode();
    // A single colour has no luma range, so the analysis is marked invalid and the fix passes the
    // pixels through unchanged.
    if (c.kind == 0) {
      EXPECT_EQ(run.out, run.in) << c.name;
      EXPECT_EQ(run.State().autoFix->decision.analysisValid, 0);
    }
  }
}
