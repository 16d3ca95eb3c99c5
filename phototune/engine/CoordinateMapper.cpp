/*
 * Converts positions between the frames of the input, the analysis images and a stage by
 * multiplying each axis with the ratio of the two sizes. The public methods pick the pair of
 * sizes, and the helpers Scaled and Rescale do the work for rectangles and face lists. Sizes are
 * tested at each call, so they must be filled in before the first conversion.
 */
#include "phototune/engine/CoordinateMapper.h"

#include "phototune/image/QORException.h"

QORCircle CoordinateMapper::InputToStage(const QORCircle& c) const {
  if (inputWidth <= 0 || inputHeight <= 0 || stageWidth <= 0 || stageHeight <= 0)
    throw QORException(QORException::QOREX_PARAMETER);
  const double fx = static_cast<double>(stageWidth) / inputWidth;
  const double fy = static_cast<double>(stageHeight) / inputHeight;
  // From 4000 x 3000 to 1000 x 750, a circle at (101, 50) with radius 30 becomes (25, 12) with
  // radius 7.
  return QORCircle(static_cast<int>(c.x * fx), static_cast<int>(c.y * fy), static_cast<int>(c.radius * fx));
}

namespace {
QORRect Scaled(const QORRect& r, int fromW, int fromH, int toW, int toH) {
  if (fromW <= 0 || fromH <= 0 || toW <= 0 || toH <= 0) throw QORException(QORException::QOREX_PARAMETER);
  const double fx = static_cast<double>(toW) / fromW, fy = static_cast<double>(toH) / fromH;
  // Each edge is truncated by itself, so a narrow rectangle can become empty: at a quarter, left 4
  // and right 7 both give 1.
  return QORRect(static_cast<int>(r.left * fx), static_cast<int>(r.top * fy), static_cast<int>(r.right * fx),
                 static_cast<int>(r.bottom * fy));
}
void Rescale(std::vector<QORFacePosition>& faces, int fromW, int fromH, int toW, int toH) {
  // Tested before the loop, so unknown sizes throw even for an empty list.
  if (fromW <= 0 || fromH <= 0 || toW <= 0 || toH <= 0) throw QORException(QORException::QOREX_PARAMETER);
  for (QORFacePosition& f : faces) f.Multiply(static_cast<double>(toW) / fromW, static_cast<double>(toH) / fromH);
}
}  // namespace

QORRect CoordinateMapper::AToInput(const QORRect& r) const {
  return Scaled(r, aWidth, aHeight, inputWidth, inputHeight);
}
QORRect CoordinateMapper::InputToStage(const QORRect& r) const {
  return Scaled(r, inputWidth, inputHeight, stageWidth, stageHeight);
}

void CoordinateMapper::InputToStage(std::vector<QORFacePosition>& faces) const {
  Rescale(faces, inputWidth, inputHeight, stageWidth, stageHeight);
}

void CoordinateMapper::InputToB(std::vector<QORFacePosition>& faces) const {
  Rescale(faces, inputWidth, inputHeight, bWidth, bHeight);
}

// The longer side is rounded to nearest: 4000 x 3000 with n = 192 gives 256 x 192. A square gets n
// on both sides. w and h must be above 0, as the shorter one divides.
void ShortSideSize(int w, int h, int n, int& outW, int& outH) {
  if (w < h) {
    outW = n;
    outH = static_cast<int>(static_cast<double>(n) / w * h + 0.5);
  } else {
    outW = static_cast<int>(static_cast<double>(n) / h * w + 0.5);
    outH = n;
  }
}

QORPoint CoordinateMapper::InputToStage(const QORPoint& p) const {
  // A circle of radius 0 reuses the size test and the truncation.
  const QORCircle c = InputToStage(QORCircle(p.x, p.y, 0));
  return QORPoint(c.x, c.y);
}
