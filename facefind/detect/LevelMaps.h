#pragma once
// What the classifiers read of one pyramid level: two 8-neighbour pattern maps, the grey
// integral and the integral of the edge map, all of element pitch width + 1.
#include <cstdint>
#include <vector>

#include "facefind/detect/WorkImage.h"

namespace facefind {

struct FdLevelMaps {
  int width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> pattern1, pattern2;  // codes at radius 1 and 2
  std::vector<int32_t> grey, edge;          // integral images, row 0 and column 0 zero
};

// Code of the pixel (x + r, y + r) at (x, y): one bit per neighbour brighter than the centre,
// left 7, bottom-left 6, bottom 5, bottom-right 4, right 3, top-right 2, top 1, top-left 0.
void FdPatternMap(const FdGreyImage& level, std::vector<uint8_t>& map, int r);
void FdIntegralImage(const FdGreyImage& level, std::vector<int32_t>& integral);
// Integral of the map of pixels whose squared central gradient is at least 500.
void FdEdgeIntegral(const FdGreyImage& level, std::vector<int32_t>& integral);
void FdBuildLevelMaps(const FdGreyImage& level, FdLevelMaps& maps);

}  // namespace facefind
