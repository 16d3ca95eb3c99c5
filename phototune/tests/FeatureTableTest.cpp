/*
 * Runs the features of the job table through the exported functions and compares the pictures they
 * produce. Each table row binds one feature id to three calls that queue, undo and redo it, with
 * its arguments already filled in. The test first checks that no id lacks a row, then takes the
 * rows in order, with an Exec after each call. All rows share one photo and one engine state, so a
 * feature has to be undone before the next row starts, or its effect would leak into the results
 * that follow.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "phototune/engine/JobTable.h"
#include "phototune/engine/QORFunctions.h"
#include "PreviewRun.h"

using namespace phototune::engine;

namespace {

// Features whose result depends on what the picture holds (faces, red eyes, skin, a darker
// subject): on this small picture they may find nothing to change.
const std::set<int> kMayLeaveThePicture = {kAutoRedeyeRemoval, kManualRedeyeRemoval, kAutoSmartSkin,
                                           kManualSmartSkin,   kAutoFaceSharpness,   kManualFaceSharpness,
                                           kAutoBackLight,     kManualBackLight};

// Features that find or keep something but change no pixel.
const std::set<int> kLeavesThePicture = {kFaceDetect, kDCNoiseReduction, kSensingForLayout};

// The three calls take nothing but the param, so the loop can treat a feature with a level, a
// region or several values alike. Whatever else a call needs is bound in its lambda.
struct Feature {
  int id;
  std::function<void(QORParam*)> on, back, forward;
};

// Builds the row of a feature whose on call takes a single level. The functions are template
// arguments, so an export with another signature does not compile here and needs a row written out
// by hand. The level is captured by value because the row is used long after this function has
// returned.
template <void (*On)(QORParam*, int), void (*Back)(QORParam*), void (*Forward)(QORParam*)>
Feature Level(int id, int level) {
  return {id, [level](QORParam* p) { On(p, level); }, Back, Forward};
}

// These arguments are handed over by address. At namespace scope they outlive every Exec, and
// lambdas without captures can reach them. The last array names three values; its fourth is 0.
int fineTune[6][4] = {{4, 0, 0, 0}, {0, 0, 0, 12}, {255, 255, 255, 255}, {128, 128, 128, 128}, {0, 0, 0, 0}, {0, 3, 0}};
QORCircle dust(30, 20, 3);
QORRect eyeBox(20, 14, 34, 26);

// A region of the small picture, its corners top-left, top-right, bottom-left, bottom-right.
QORFacePosition* region() {
  // Static, so the returned pointer stays valid after the call. All callers share this one object;
  // its corners are set again each time, its other fields are not.
  static QORFacePosition q;
  q.p0 = QORPoint(12, 8), q.p1 = QORPoint(44, 8), q.p2 = QORPoint(12, 40), q.p3 = QORPoint(44, 40);
  return &q;
}

}  // namespace

// Every feature of the job table is queued, run, undone and redone on one photo; none is
// refused by the stage that runs it.
TEST(FeatureTable, EveryFeatureRunsUndoesAndRedoes) {
  const std::vector<Feature> features = {
      {kAutoImageFix, [](QORParam* p) { QOR_AutoImageFixOn(p, false, true); }, QOR_AutoImageFixJobBack,
       QOR_AutoImageFixJobForward},
      Level<QOR_AdjustImageContrastOn, QOR_AdjustImageContrastJobBack, QOR_AdjustImageContrastJobForward>(
          kAdjustImageContrast, 30),
      Level<QOR_AdjustImageBrightnessOn, QOR_AdjustImageBrightnessJobBack, QOR_AdjustImageBrightnessJobForward>(
          kAdjustImageBrightness, -25),
      Level<QOR_AdjustImageSharpnessOn, QOR_AdjustImageSharpnessJobBack, QOR_AdjustImageSharpnessJobForward>(
          kAdjustImageSharpness, 6),
      Level<QOR_AdjustImageShadeoffOn, QOR_AdjustImageShadeoffJobBack, QOR_AdjustImageShadeoffJobForward>(
          kAdjustImageShadeoff, 4),
      Level<QOR_AdjustImageRemoveGraundworkOn, QOR_AdjustImageRemoveGraundworkJobBack,
            QOR_AdjustImageRemoveGraundworkJobForward>(kAdjustImageRemoveGraundwork, 8),
      {kCorrectionRemoveDust, [](QORParam* p) { QOR_CorrectionRemoveDustOn(p, &dust); },
       QOR_CorrectionRemoveDustJobBack, QOR_CorrectionRemoveDustJobForward},
      {kFaceDetect, QOR_FaceDetectOn, QOR_FaceDetectOff, [](QORParam* p) { QOR_FaceDetectOn(p); }},
      {kAdjustImageCMYD, [](QORParam* p) { QOR_AdjustImageCMYDOn(p, 40, -20, 0, 10, 0); },
       QOR_AdjustImageCMYDJobBack, QOR_AdjustImageCMYDJobForward},
      Level<QOR_DCNoiseReductionOn, QOR_DCNoiseReductionJobBack, QOR_DCNoiseReductionJobForward>(
          kDCNoiseReduction, 2),
      {kRGBFineTune,
       [](QORParam* p) {
         QOR_RGBFineTuneOn(p, fineTune[0], fineTune[1], fineTune[2], fineTune[3], fineTune[4], fineTune[5]);
       },
       QOR_RGBFineTuneJobBack, QOR_RGBFineTuneJobForward},
      Level<QOR_MonoTransOn, QOR_MonoTransJobBack, QOR_MonoTransJobForward>(kMonoTrans, 0),
      Level<QOR_SepiaTransOn, QOR_SepiaTransJobBakc, QOR_SepiaTransJobForward>(kSepiaTrans, 0),
      {kEffectFishEye, [](QORParam* p) { QOR_EffectFishEyeOn(p, 2, 30, 20); }, QOR_EffectFishEyeJobBack,
       QOR_EffectFishEyeJobForward},
      {kEffectMiniature, [](QORParam* p) { QOR_EffectMiniatureOn(p, 1, 24, 0); }, QOR_EffectMiniatureJobBack,
       QOR_EffectMiniatureJobForward},
      Level<QOR_EffectBackgroundBlurOn, QOR_EffectBackgroundBlurJobBack, QOR_EffectBackgroundBlurJobForward>(
          kEffectBackgroundBlur, 2),
      Level<QOR_EffectSoftFocusOn, QOR_EffectSoftFocusJobBack, QOR_EffectSoftFocusJobForward>(kEffectSoftFocus, 3),
      Level<QOR_EffectPinholeOn, QOR_EffectPinholeJobBack, QOR_EffectPinholeJobForward>(kEffectPinhole, 5),
      {kSensingForLayout, QOR_SensingForLayoutOn, QOR_SensingForLayoutOff,
       [](QORParam* p) { QOR_SensingForLayoutOn(p); }},
      Level<QOR_AutoRedeyeRemovalOn, QOR_AutoRedeyeRemovalJobBack, QOR_AutoRedeyeRemovalJobForward>(
          kAutoRedeyeRemoval, 2),
      {kManualRedeyeRemoval, [](QORParam* p) { QOR_ManualRedeyeRemovalOn(p, &eyeBox, 2); },
       QOR_ManualRedeyeRemovalJobBack, QOR_ManualRedeyeRemovalJobForward},
      Level<QOR_AutoSmartSkinOn, QOR_AutoSmartSkinJobBack, QOR_AutoSmartSkinJobForward>(kAutoSmartSkin, 5),
      {kManualSmartSkin, [](QORParam* p) { QOR_ManualSmartSkinOn(p, region(), 5); }, QOR_ManualSmartSkinJobBack,
       QOR_ManualSmartSkinJobForward},
      Level<QOR_AutoFaceSharpnessOn, QOR_AutoFaceSharpnessJobBack, QOR_AutoFaceSharpnessJobForward>(
          kAutoFaceSharpness, 5),
      {kManualFaceSharpness, [](QORParam* p) { QOR_ManualFaceSharpnessOn(p, region(), 5); },
       QOR_ManualFaceSharpnessJobBack, QOR_ManualFaceSharpnessJobForward},
      Level<QOR_AutoBackLightOn, QOR_AutoBackLightJobBack, QOR_AutoBackLightJobForward>(kAutoBackLight, 5),
      {kManualBackLight, [](QORParam* p) { QOR_ManualBackLightOn(p, region(), 5); }, QOR_ManualBackLightJobBack,
       QOR_ManualBackLightJobForward},
  };

  std::set<int> covered;
  for (const Feature& f : features) covered.insert(f.id);
  // Ids start at 1 and end before kFeatureCount, so a feature added to the table without a row
  // here fails by its number.
  for (int id = 1; id < kFeatureCount; ++id) EXPECT_TRUE(covered.count(id)) << "feature " << id << " has no row";

  phototune::test::PreviewRun run;
  ASSERT_TRUE(run.ready);
  QORParam* p = &run.param;
  // The background blur's object: the middle of the picture.
  std::vector<uint8_t> mask(run.kWidth * run.kHeight, 0);
  // A block of 32 x 24 ones. It is set once, before the loop, and stays in place for all rows; the
  // vector lives until the end of the test, past the last Exec.
  for (int y = 12; y < 36; ++y)
    for (int x = 16; x < 48; ++x) mask[y * run.kWidth + x] = 1;
  QOR_SetObjectMask(p, mask.data(), mask.size(), run.kWidth, run.kHeight);

  for (const Feature& f : features) {
    const char* steps[] = {"queued", "undone", "redone"};
    // Same order as the step names above, so k picks the call and its label together.
    const std::function<void(QORParam*)>* calls[] = {&f.on, &f.back, &f.forward};
    std::vector<uint8_t> results[3];
    for (int k = 0; k < 3; ++k) {
      (*calls[k])(p);
      // Stops at the first failure, since a feature left half applied would spoil the rows after
      // it.
      ASSERT_TRUE(run.Exec()) << "feature " << f.id << " " << steps[k] << ": error " << run.qor.GetErrorCode();
      // The exports return their refusals through lastError, so it is checked in addition to the
      // result of Exec.
      ASSERT_EQ(p->lastError, 0) << "feature " << f.id;
      // A copy, because the next Exec produces a new picture.
      results[k] = run.out;
    }
    EXPECT_EQ(results[0], results[2]) << "feature " << f.id << ": redone as first run";
    if (!kMayLeaveThePicture.count(f.id)) {
      // Compares two truths: whether undoing made no difference, and whether the feature is listed
      // as changing no pixel. Contrast must give false on both sides and face detection true on
      // both, so a contrast job that did nothing fails just like a face detection that altered a
      // pixel.
      EXPECT_EQ(results[0] == results[1], kLeavesThePicture.count(f.id) == 1) << "feature " << f.id;
    }
    // Each feature leaves the picture as it found it before the next one comes.
    f.back(p);
    // The loop ends on the redo, so the feature is still applied at this point and takes one more
    // undo and run to remove.
    ASSERT_TRUE(run.Exec());
  }
}
