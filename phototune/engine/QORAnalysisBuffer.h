#pragma once
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"

// The reduced analysis images of one input and the cached stage images that one QOR keeps
// between runs, each with the stage bits its image holds.
struct QORAnalysisBuffer {
  struct CacheCell {
    QORImageRAW8_8 image;
    int mask = 0;
  };
  QORImagesRAW8_0 imageA;  // short side 1200 at most
  QORImagesRAW8_0 imageB;  // short side 640
  QORImageYCC24 yccB;
  QORImageY8 grey;  // from a 768-short-side copy of A
  CacheCell correction, effect, tone;
};
