/*
 * Calls the engine's QOR_ functions through a QORParam handle and checks what they write to their
 * reference arguments, what they leave in lastError and what the job list behind param.state
 * holds. The On functions only queue jobs, so tests that need history call EnterPendingJobs on the
 * list themselves.
 */
#include <gtest/gtest.h>

#include "phototune/engine/QORFunctions.h"
#include "phototune/engine/QORParamState.h"

namespace {
// Owns one engine state for the length of a test. Do not copy it: both copies would pass the same
// pointer to QOR_ParamExit.
struct Context {
  QORParam param;
  Context() { param.state = QOR_ParamInit(&param); }
  ~Context() { QOR_ParamExit(param.state); }
  QORParamState& state() { return *static_cast<QORParamState*>(param.state); }
};
}  // namespace

TEST(QORFunctions, FreshContextReportsTheDefaults) {
  Context c;
  // Level and flags start away from the defaults, so the 0 and the cleared flags below must come
  // from the call.
  int level = -5;
  stFuncCurrentInfo info{true, true, true};
  QOR_AdjustImageContrastStatus(&c.param, level, info);
  EXPECT_EQ(level, 0);
  EXPECT_FALSE(info.isEnabled || info.canJobBack || info.canJobForward);
  int a[4], b[4], w[4], m[4], k[4], g[3];
  QOR_RGBFineTuneStatus(&c.param, a, b, w, m, k, g, info);
  EXPECT_EQ(a[3], 0);
  EXPECT_EQ(w[0], 255);
  EXPECT_EQ(m[2], 128);
  EXPECT_EQ(g[2], 0);
  QOR_RGBFineTuneStatus(&c.param, a, b, nullptr, m, k, g, info);
  EXPECT_EQ(c.param.lastError, 3);
  EXPECT_EQ(QOR_EffectMiniatureGetCorrectWidht(&c.param, 2), 29);
  EXPECT_EQ(QOR_CorrectionRemoveDustPosNum(&c.param), 0);
}

TEST(QORFunctions, NullStateAndNullArgumentsAreRefusedWith3) {
  QORParam none;
  int level = 7;
  stFuncCurrentInfo info;
  QOR_AdjustImageBrightnessStatus(&none, level, info);
  EXPECT_EQ(none.lastError, 3);
  EXPECT_EQ(level, 7);
  EXPECT_EQ(QOR_GetDebugObj(&none), nullptr);
  QOR_ParamExit(nullptr);
  QOR_AdjustImageBrightnessOn(nullptr, 3);  // no handle: nothing to report to, nothing done

  Context c;
  QOR_CorrectionRemoveDustOn(&c.param, nullptr);
  EXPECT_EQ(c.param.lastError, 3);
  EXPECT_EQ(c.state().jobs.PendingCount(), 0);
  EXPECT_NE(QOR_GetDebugObj(&c.param), nullptr);
}

// The 36th job used to be dropped without an error; the caller now learns it with 3.
TEST(QORFunctions, AJobBeyondTheQueueIsReported) {
  Context c;
  for (int i = 0; i < 35; ++i) QOR_AdjustImageSharpnessOn(&c.param, 2);
  EXPECT_EQ(c.param.lastError, 0);
  QOR_AdjustImageBrightnessOn(&c.param, 40);
  EXPECT_EQ(c.param.lastError, 3);
  EXPECT_EQ(c.state().jobs.FindCurrentJob(7), nullptr);
}

TEST(QORFunctions, SwitchingOffOneOfTheSharedTableRebuildsItFromTheOther) {
  for (bool brightnessOn : {true, false}) {
    Context c;
    QOR_AdjustImageContrastOn(&c.param, 20);
    if (brightnessOn) QOR_AdjustImageBrightnessOn(&c.param, 20);
    c.state().jobs.EnterPendingJobs();
    QOR_AdjustImageContrastOff(&c.param);
    // Contrast is off in both rounds. With brightness still on, 0x100 must be pending so that the
    // table is built again from brightness alone; with neither on, it must not be.
    EXPECT_EQ((c.state().jobs.Pending().producing & 0x100) != 0, brightnessOn);
  }
}

TEST(QORFunctions, DustPositionsComeBackFromTheHistory) {
  Context c;
  for (int r : {3, 4, 5}) {
    QORCircle circle(10 * r, 20, r);
    QOR_CorrectionRemoveDustOn(&c.param, &circle);
    // Entering after each circle gives it a history entry of its own.
    c.state().jobs.EnterPendingJobs();
  }
  EXPECT_EQ(QOR_CorrectionRemoveDustPosNum(&c.param), 3);
  QORCircle got[3];
  // The limit of 1 lets through the newest circle (x 50, radius 5), and got[1] keeps its radius of
  // 0.
  QOR_CorrectionRemoveDustPos(&c.param, got, 1);
  EXPECT_EQ(got[0].x, 50);
  EXPECT_EQ(got[0].radius, 5);
  EXPECT_EQ(got[1].radius, 0);
}

TEST(QORFunctions, AdobeRgbIsTheExactRecordAndDeviceOneZero) {
  struct Row { int version; int whiteNum, whiteDen; bool adobe; };
  // Only the first row may match. Two miss by version; the last equals 313/1000 in value, but
  // numerator and denominator are compared as they stand.
  for (const Row& r : {Row{221, 313, 1000, true}, Row{220, 313, 1000, false}, Row{300, 313, 1000, false},
                       Row{221, 3130, 10000, false}}) {
    Context c;
    QOR_SetExifVersion(&c.param, r.version);
    QOR_SetExifColorSpace(&c.param, 0xFFFF);
    stQorRational white[2] = {{r.whiteNum, r.whiteDen}, {329, 1000}};
    stQorRational prim[6] = {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}};
    QOR_SetExifWhitePoint(&c.param, white, 2);
    QOR_SetExifPrimaryChroma(&c.param, prim, 6);
    QOR_SetExifGamma(&c.param, {22, 10});
    EXPECT_EQ(QOR_IsAdobeRGB(&c.param), r.adobe) << r.version << " " << r.whiteNum;
    QOR_SetExifWhitePoint(&c.param, nullptr, 3);  // a wrong count changes nothing, silently
    EXPECT_EQ(c.param.lastError, 0);
    // With the right count the null pointer is refused, so the count is checked before the
    // pointer.
    QOR_SetExifWhitePoint(&c.param, nullptr, 2);
    EXPECT_EQ(c.param.lastError, 3);
    c.param.lastError = TQR_SUCCESS;
    QOR_SetExifReset(&c.param);
    // Shows the effect of the reset in the first row alone, where the answer was true before.
    EXPECT_FALSE(QOR_IsAdobeRGB(&c.param));
  }
  Context c;
  EXPECT_TRUE(QOR_CheckDeviceType(&c.param, 1, 0));
  EXPECT_FALSE(QOR_CheckDeviceType(&c.param, 2, 0));
  EXPECT_EQ(c.param.lastError, 3);
}
