#pragma once
// Where each output pixel of streamed scaling lies in the source: bilinear,
// in double precision.
#include <cstdint>
#include <vector>

namespace orvane::sdk::rendering::images {

class ScaleGeometry {
 public:
  static constexpr uint32_t kComponents = 3;

  ScaleGeometry(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t outWidth, uint32_t outHeight);

  uint32_t sourceWidth() const { return sourceWidth_; }
  uint32_t sourceHeight() const { return sourceHeight_; }
  uint32_t outWidth() const { return outWidth_; }
  uint32_t outHeight() const { return outHeight_; }

  // The upper of the two source rows output row y blends (y0), with the
  // weights of that row and of the one below.
  struct RowPosition {
    uint32_t top;
    uint32_t below;  // top + 1, or top itself in a source of one row
    double topWeight;
    double belowWeight;
  };
  RowPosition row(uint32_t y) const;

  // Per output column: byte offsets of the left and right source pixels, and their weights.
  const std::vector<uint32_t>& left() const { return left_; }
  const std::vector<uint32_t>& right() const { return right_; }
  const std::vector<double>& leftWeight() const { return leftWeight_; }
  const std::vector<double>& rightWeight() const { return rightWeight_; }

 private:
  uint32_t sourceWidth_, sourceHeight_, outWidth_, outHeight_;
  std::vector<uint32_t> left_, right_;
  std::vector<double> leftWeight_, rightWeight_;
};

}  // namespace orvane::sdk::rendering::images
