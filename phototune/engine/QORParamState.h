#pragma once
#include <array>
#include <memory>
#include <vector>

#include "phototune/autofix/AutoFixRecords.h"
#include "phototune/correction/RGBFineTune.h"
#include "phototune/correction/ToneTable.h"
#include "phototune/engine/CoordinateMapper.h"
#include "phototune/engine/QORCorrectionParam400.h"
#include "phototune/engine/QORExifInfo.h"
#include "phototune/engine/QORJobList.h"
#include "phototune/image/Export.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/redeye/QORRedEyeParam.h"
#include "phototune/portrait/BackLight.h"
#include "phototune/portrait/FaceSharpness.h"

// An object whose address a caller may ask for; it holds nothing.
class PHOTOTUNE_API QORDebug {
public:
  virtual ~QORDebug();
};

// The red eyes one detection mode found, in input coordinates, and the parameters it ran with.
struct RedEyeFindings {
  QORRedEyeParam param;
  std::vector<QORRect> eyes;
  int count = 0;
  void Clear() {
    eyes.clear();
    eyes.shrink_to_fit();
    count = 0;
  }
};

// The engine state behind one QORParam: the jobs and their history, the tables the
// corrections build, the EXIF record and the sizes the positions are mapped with. It
// outlives any number of QOR objects of the same photo.
class QORParamState {
public:
  QORParamState();
  QORParamState(const QORParamState&) = delete;
  QORParamState& operator=(const QORParamState&) = delete;
  // Takes over every member of a state built aside (a loaded snapshot).
  QORParamState& operator=(QORParamState&&) = default;

  // Back to the freshly built content; the EXIF record and the mapper keep their values.
  void Reset();
  void AddJob(const QORParamJobInfo& job) { jobs.AddJob(job); }

  // Copies the results and the enabled jobs into a snapshot; lock marks every job as
  // already contained in the image.
  void SaveSnapshot(QORCorrectionParam400& snapshot, bool lock) const;
  // Replaces this state by the snapshot's, whole or not at all: a version other than 4.0.0
  // is 7 and a count beyond a capacity 3, both before anything changes.
  void LoadSnapshot(QORCorrectionParam400& snapshot);
  // Moves every stored position (faces, eyes, the manual features' regions) into the frame
  // the description gives; an inconsistent description is 8 and changes nothing.
  void TransPosition(const QORTransInfo& info);

  QORImageBase::colorSpace_t colorSpace = QORImageBase::NotFixed;
  QORJobList jobs;
  QORToneTable toneTable;
  QORFineTuneCurves fineTune;
  QORFaceSharpnessData faceSharpness;
  QORBackLightData backLight;
  QORImageY8 objectMask;
  QORExifInfo exif;
  CoordinateMapper mapper;
  QORDebug debug;
  // On the heap: the fix's analysis points into its own state, and the engine state moves
  // whole when a snapshot is loaded.
  std::unique_ptr<QORAutoFixState> autoFix = std::make_unique<QORAutoFixState>();

  // Faces of the sensing step, in input coordinates, with the size of the image they were
  // found on; profile faces in a list of their own; the per-face lists of layout sensing.
  std::vector<QORFacePosition> faces;
  int faceImageWidth = 0, faceImageHeight = 0;
  std::vector<QORFacePosition> otherFaces;
  std::vector<int> otherFaceKinds;
  std::vector<int> faceKinds;
  std::array<std::vector<int>, 3> layoutWords;
  std::vector<int> layoutValues;

  // Red eyes of the automatic fix (pairs only) and of the automatic red-eye removal.
  RedEyeFindings autoFixRedEye;
  RedEyeFindings autoRedEye;
};
