#pragma once
// The grey work image of bounded size, the area-averaging reduction and the pyramid.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "facefind/detect/FaceFind.h"

namespace facefind {

struct FdGreyImage {
  int width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> data;

  FdGreyImage() = default;
  FdGreyImage(int w, int h) : width(w), height(h), pitch(w), data(static_cast<size_t>(w) * h) {}
  uint8_t* Row(int y) { return data.data() + static_cast<size_t>(y) * pitch; }
  const uint8_t* Row(int y) const { return data.data() + static_cast<size_t>(y) * pitch; }
};

// Fills one grey row of the source, row index top first.
struct FdRowSource {
  virtual ~FdRowSource() = default;
  virtual void Fetch(int y, uint8_t* grey) const = 0;
};

// Area-averaging reduction of an inW x inH source to outW x outH in Q12 arithmetic, one pass
// over the source rows. Returns kFdInconsistent for a size that does not fit the source.
int32_t FdResample(const FdRowSource& in, int inW, int inH, FdGreyImage& out, int outW, int outH);
int32_t FdResampleLevel(const FdGreyImage& in, FdGreyImage& out, int outW, int outH);

// The caller's picture as grey rows, top row first whatever its storage order.
class FdImageRows : public FdRowSource {
public:
  explicit FdImageRows(const FdImageInfo& image) : image_(image) {}
  void Fetch(int y, uint8_t* grey) const override;

private:
  const FdImageInfo& image_;
};

// The work image: reduced when both sides exceed the work size, else the caller's size.
int32_t FdMakeWorkImage(const FdImageInfo& image, const FdDetectOption& option, FdGreyImage& work);

// Scale step of the pyramid per level in Q12.
inline constexpr int kFdStepThird = 5160, kFdStepQuarter = 4871;

int FdCountLevels(int w, int h, int step, int smallest);
// Level 0 is the work image (moved in); every level of the chain is built.
int32_t FdBuildPyramid(FdGreyImage&& work, int step, int smallest, std::vector<FdGreyImage>& levels);

}  // namespace facefind
