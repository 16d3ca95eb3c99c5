#include "phototune/engine/CoordinateMapper.h"

#include "phototune/image/QORException.h"

QORCircle CoordinateMapper::InputToStage(const QORCircle& c) const {
  if (inputWidth <= 0 || inputHeight <= 0 || stageWidth <= 0 || stageHeight <= 0)
    throw QORException(QORException::QOREX_PARAMETER);
  const double fx = static_cast<double>(stageWidth) / inputWidth;
  const double fy = static_cast<double>(stageHeight) / inputHeight;
  return QORCircle(static_cast<int>(c.x * fx), static_cast<int>(c.y * fy), static_cast<int>(c.radius * fx));
}
