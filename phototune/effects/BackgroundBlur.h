#pragma once
#include <vector>

#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"

// Keeps the object of a mask sharp and blurs the background, with a soft disc of light on
// every small bright point of the background. The mask holds 0 for background and may have
// another size than the picture. Level 1..10 sets the blur and the discs' size.
class QORBackgroundBlur {
public:
  virtual ~QORBackgroundBlur() = default;
  // Without a mask the effect cannot tell the object: 3, as for a level outside 1..10.
  void Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORImageY8& mask);
  // Appends the bright points of the background of half (a picture the mask describes):
  // near white, and standing out from all eight neighbours five pixels away.
  static void FindHighlights(QORImageInstRGB48& half, std::vector<QORPoint>& highlights, QORImageY8& mask);

  // The size the blur works at: short side 960, long side at most 5000.
  static void ReducedSize(int w, int h, int& outW, int& outH);
  // Per row of the disc's box of side 4 x level + 1: the first column offset and the
  // exclusive last, from the box's centre.
  static void DiscRows(int level, std::vector<int>& left, std::vector<int>& right);
};
