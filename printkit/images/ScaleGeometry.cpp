#include "printkit/images/ScaleGeometry.h"

#include <algorithm>
#include <cmath>

namespace orvane::sdk::rendering::images {

namespace {

// Position of output coordinate o along an axis of `source` pixels scaled to
// `out`; the last coordinates are pulled back by one so that two source
// pixels always exist (one only in a source of one pixel).
void position(uint32_t o, uint32_t source, uint32_t out, uint32_t& first, uint32_t& second, double& firstWeight,
              double& secondWeight) {
  double s = o / (static_cast<double>(out) / source);
  if (static_cast<uint32_t>(std::trunc(s)) >= source - 1) s = std::max(0.0, s - 1);
  first = std::min(static_cast<uint32_t>(std::trunc(s)), source - 1);
  second = std::min(first + 1, source - 1);
  firstWeight = first + 1 - s;
  secondWeight = s - first;
}

}  // namespace

ScaleGeometry::ScaleGeometry(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t outWidth, uint32_t outHeight)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), outWidth_(outWidth), outHeight_(outHeight) {
  left_.resize(outWidth);
  right_.resize(outWidth);
  leftWeight_.resize(outWidth);
  rightWeight_.resize(outWidth);
  for (uint32_t x = 0; x < outWidth; ++x) {
    uint32_t x0, x1;
    position(x, sourceWidth, outWidth, x0, x1, leftWeight_[x], rightWeight_[x]);
    left_[x] = x0 * kComponents;
    right_[x] = x1 * kComponents;
  }
}

ScaleGeometry::RowPosition ScaleGeometry::row(uint32_t y) const {
  RowPosition p{};
  position(y, sourceHeight_, outHeight_, p.top, p.below, p.topWeight, p.belowWeight);
  return p;
}

}  // namespace orvane::sdk::rendering::images
