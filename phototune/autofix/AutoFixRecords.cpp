/*
 * Brings a curve set and the fix's shared state to their neutral start; a new state runs the same
 * reset as a reused one.
 */
#include "phototune/autofix/AutoFixRecords.h"

#include <algorithm>

void QORAutoFixCurves::Reset() {
  *this = QORAutoFixCurves{};
  // Node i equals its own input in 8.8 form, so node 255 is 65280, the value at which the curves
  // below level off.
  for (int i = 0; i < 256; ++i) nodes[i] = i * 256;
  curve1.resize(kCurveSize);
  curve2.resize(kCurveSize);
  for (int i = 0; i < kCurveSize; ++i) curve1[i] = curve2[i] = std::min(i, kCurveTop);
}

QORAutoFixState::QORAutoFixState() { Reset(); }

void QORAutoFixState::Reset() {
  autoFixStrength = 0;
  std::fill(std::begin(autoFixSteps), std::end(autoFixSteps), uint8_t{0});
  exifUseRequested = -1;
  sceneRequest = -1;
  whiteBalanceManual = exposureModeManual = flashFired = exposureTime = 0;
  sceneClass = sceneConfidence = 0;
  // This leaves decision.analysis null, so it must be pointed at an analysis before it is read.
  decision = QORSceneDecision{};
  localMaskParams = QORLocalMaskParams{};
  correctionTable.Init();
  localTable.Init();
  correctionTable.SetValueSettingFlag(false);
  localTable.SetValueSettingFlag(false);
  localBrightening = 0;
  localMask.Delete();
  colourBalance = QORColourBalance{};
  analysis = QORAutoFixAnalysis{};
  exif = QORAutoFixExif{};
  engineColorSpace = 0;
  faceImageWidth = faceImageHeight = 0;
  exifForgotten = false;
}
