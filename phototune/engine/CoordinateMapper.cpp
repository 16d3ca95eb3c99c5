#include "phototune/engine/CoordinateMapper.h"

#include "phototune/image/QORException.h"

QORCircle CoordinateMapper::InputToStage(const QORCircle& c) const {
  if (inputWidth <= 0 || inputHeight <= 0 || stageWidth <= 0 || stageHeight <= 0)
    throw QORException(QORException::QOREX_PARAMETER);
  const double fx = static_cast<double>(stageWidth) / inputWidth;
  const double fy = static_cast<double>(stageHeight) / inputHeight;
  return QORCircle(static_cast<int>(c.x * fx), static_cast<int>(c.y * fy), static_cast<int>(c.radius * fx));
}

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
  const QORCircle c = InputToStage(QORCircle(p.x, p.y, 0));
  return QORPoint(c.x, c.y);
}
