#pragma once
#include "phototune/image/QORGeometry.h"

// One queued correction: the feature, its strength, its region and its parameters.
// A rectangle is held in the first and fourth corners, a circle's centre in the first.
struct QORParamJobInfo {
  static constexpr int kParamCount = 23;
  int id = 0;
  int level = 0;
  QORQuadrangle position;
  int params[kParamCount] = {};
  int locked = 0;  // 1: already contained in the image
};
