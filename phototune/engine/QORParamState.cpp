/*
 * Builds the engine state and returns it to fresh content, through the same Reset in both cases.
 */
#include "phototune/engine/QORParamState.h"

QORDebug::~QORDebug() = default;

QORParamState::QORParamState() {
  // Reset leaves the EXIF record as it is, so construction has to clear it separately.
  exif.Reset();
  Reset();
}

void QORParamState::Reset() {
  colorSpace = QORImageBase::NotFixed;
  autoFix->Reset();
  jobs.Reset();
  toneTable.Release();
  fineTune = QORFineTuneCurves();
  faceSharpness.Clear();
  backLight.Reset();
  objectMask.Delete();
  faces.clear();
  faceImageWidth = faceImageHeight = 0;
  otherFaces.clear();
  otherFaceKinds.clear();
  faceKinds.clear();
  for (std::vector<int>& words : layoutWords) words.clear();
  layoutValues.clear();
  autoFixRedEye.Clear();
  autoRedEye.Clear();
}
