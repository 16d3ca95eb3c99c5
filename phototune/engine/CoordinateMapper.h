#pragma once
#include <vector>

#include "phototune/image/QORGeometry.h"

// Sizes of the analysis images, the input and the image a stage works on, and the scaling
// of the positions the state keeps (in input coordinates) into a stage image.
struct CoordinateMapper {
  int bWidth = 0, bHeight = 0;
  int aWidth = 0, aHeight = 0;
  int inputWidth = 0, inputHeight = 0;
  int stageWidth = 0, stageHeight = 0;

  // The circle's centre and radius scaled from input to stage coordinates, truncated; the
  // radius follows the horizontal ratio. Throws 3 while a size it uses is 0.
  QORCircle InputToStage(const QORCircle& c) const;
  // A rectangle's edges scaled from image A to input, and from input to stage coordinates.
  QORRect AToInput(const QORRect& r) const;
  QORRect InputToStage(const QORRect& r) const;
  // Faces, or regions held as faces, from input to stage or to B coordinates, every point
  // scaled and truncated. Throws 3 while a size it uses is 0.
  void InputToStage(std::vector<QORFacePosition>& faces) const;
  void InputToB(std::vector<QORFacePosition>& faces) const;
  QORPoint InputToStage(const QORPoint& p) const;
};

// The side lengths that give short side n and keep the aspect ratio.
void ShortSideSize(int w, int h, int n, int& outW, int& outH);
