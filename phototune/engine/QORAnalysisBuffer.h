#pragma once
#include <cstdint>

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

// The analysis picture A's size for an input of w × h: the input itself up to short side 1200.
void QORAnalysisSize(int w, int h, int& aw, int& ah);

// A made from an 8-bit R, G, B input as its rows pass, top down: the nearest-neighbour
// reduction of the whole input, whose target row i is input row floor(i × h / ah).
class QORAnalysisRows {
public:
  QORAnalysisRows(QORImagesRAW8_0& a, int w, int h, QORImageBase::colorSpace_t space);
  // Input row y (w pixels), every row once in order.
  void Take(int y, uint8_t* row);

private:
  QORImagesRAW8_0& m_a;
  QORImagesRAW8_0 m_row;
  QORImageBase::colorSpace_t m_space;
  int m_w, m_h, m_aw = 0, m_ah = 0, m_next = 0;
};
