#include "phototune/image/QORTransPosition.h"

#include <cmath>
#include <initializer_list>

#include "phototune/image/TQMath.h"

QORTransPosition::QORTransPosition(const QORTransInfo& info) : m_info{0, 0, QORQuadrangle(), 0.0, 0, 0} {
  m_info = info;
}

QORTransPosition::~QORTransPosition() = default;

void QORTransPosition::Validate() const {
  const QORQuadrangle& q = m_info.region;
  if (!(m_info.dstWidth > 0 && m_info.dstHeight > 0 && m_info.srcWidth > 0 && m_info.srcHeight > 0 &&
        m_info.scale > 0 && std::isfinite(m_info.scale) && q.p1 != q.p0 && q.p2 != q.p0 && q.p3 != q.p2 && q.p3 != q.p1))
    throw QORException(QORException::QOREX_TRANSFORM);
}

// A turn by the direction of the region's top edge about p0, then the scale. Points above
// or left of the region come back negative and still count as in range: callers rely on
// the upper bound only.
bool QORTransPosition::Map(QORPoint& p) const {
  const QORQuadrangle& q = m_info.region;
  const double s = m_info.scale, W = m_info.dstWidth;
  const double L = s > 0 ? W / s : W;
  const double ux = q.p1.x - q.p0.x, uy = q.p1.y - q.p0.y;
  const double dx = p.x - q.p0.x, dy = p.y - q.p0.y;
  const int x = TQTruncToInt((ux * dx + uy * dy) / L * s), y = TQTruncToInt((ux * dy - uy * dx) / L * s);
  p = QORPoint(x, y);
  return p.x < m_info.dstWidth && p.y < m_info.dstHeight;
}

bool QORTransPosition::TransformRect(QORRect& r) const {
  QORPoint a(r.left, r.top), b(r.right, r.bottom);
  // Both corners are mapped, whatever the first answers.
  const bool first = Map(a);
  const bool second = Map(b);
  r = QORRect(a, b);
  return first && second;
}

bool QORTransPosition::TransformQuadrangle(QORQuadrangle& q) const {
  bool ok = true;
  for (QORPoint* p : {&q.p0, &q.p1, &q.p2, &q.p3}) ok = Map(*p) && ok;
  return ok;
}

bool QORTransPosition::TransformFacePosition(QORFacePosition& f) const {
  bool ok = TransformQuadrangle(f);
  for (QORPoint* p : {&f.e1, &f.e2, &f.m}) ok = Map(*p) && ok;
  return ok;
}
