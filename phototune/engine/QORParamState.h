#pragma once
#include <array>
#include <vector>

#include "phototune/autofix/AutoFixRecords.h"
#include "phototune/correction/RGBFineTune.h"
#include "phototune/correction/ToneTable.h"
#include "phototune/engine/CoordinateMapper.h"
#include "phototune/engine/QORExifInfo.h"
#include "phototune/engine/QORJobList.h"
#include "phototune/image/Export.h"
#include "phototune/image/QORImageY8.h"

// An object whose address a caller may ask for; it holds nothing.
class PHOTOTUNE_API QORDebug {
public:
  virtual ~QORDebug();
};

// The engine state behind one QORParam: the jobs and their history, the tables the
// corrections build, the EXIF record and the sizes the positions are mapped with. It
// outlives any number of QOR objects of the same photo.
class QORParamState {
public:
  QORParamState();
  QORParamState(const QORParamState&) = delete;
  QORParamState& operator=(const QORParamState&) = delete;

  // Back to the freshly built content; the EXIF record and the mapper keep their values.
  void Reset();
  void AddJob(const QORParamJobInfo& job) { jobs.AddJob(job); }

  QORImageBase::colorSpace_t colorSpace = QORImageBase::NotFixed;
  QORJobList jobs;
  QORToneTable toneTable;
  QORFineTuneCurves fineTune;
  QORImageY8 objectMask;
  QORExifInfo exif;
  CoordinateMapper mapper;
  QORDebug debug;
  QORAutoFixState autoFix;

  // Faces of the sensing step, in input coordinates, with the size of the image they were
  // found on; profile faces in a list of their own; the per-face lists of layout sensing.
  std::vector<QORFacePosition> faces;
  int faceImageWidth = 0, faceImageHeight = 0;
  std::vector<QORFacePosition> otherFaces;
  std::vector<int> otherFaceKinds;
  std::vector<int> faceKinds;
  std::array<std::vector<int>, 3> layoutWords;
  std::vector<int> layoutValues;
};
