#pragma once
#include "phototune/image/QORGeometry.h"

// A cut-out region of one image, turned and scaled into a new image.
struct QORTransInfo {
  int srcWidth;
  int srcHeight;
  QORQuadrangle region;
  double scale;
  int dstWidth;
  int dstHeight;
};

class PHOTOTUNE_API QORTransPosition {
public:
  explicit QORTransPosition(const QORTransInfo& info);
  virtual ~QORTransPosition();
  void Validate() const;
  bool TransformRect(QORRect& r) const;
  bool TransformQuadrangle(QORQuadrangle& q) const;
  bool TransformFacePosition(QORFacePosition& f) const;
  bool TransformPoint(QORPoint& p) const { return Map(p); }
  double Scale() const { return m_info.scale; }

private:
  bool Map(QORPoint& p) const;
  QORTransInfo m_info;
};
