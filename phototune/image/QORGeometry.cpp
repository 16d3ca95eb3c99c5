/*
 * Scales, turns, stretches and tests rectangles, four-cornered shapes and face boxes in whole
 * pixels. IsPointRightSide is the basic test: PtInQuadrangle applies it to the four edges in the
 * order p0, p1, p3, p2, and the face methods use both to build a box and to compare two faces.
 * Plain functions at the end forward to these methods. Results are truncated to int, so repeated
 * changes to one shape add up small losses.
 */
#include "phototune/image/QORGeometry.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdint>

#include "phototune/image/TQMath.h"

// The squares are summed as 32-bit values: a sum past 2^31 - 1 turns negative and is
// reported as 15, as callers expect; the wrap is made explicit so it is defined.
double TQHypot(int dx, int dy) {
  // Magnitudes go through 64 bits because negating INT_MIN as an int would overflow. For dx = dy =
  // 40000 the sum 3,200,000,000 reads as negative and raises 15.
  const uint32_t ax = static_cast<uint32_t>(dx < 0 ? -static_cast<int64_t>(dx) : dx);
  const uint32_t ay = static_cast<uint32_t>(dy < 0 ? -static_cast<int64_t>(dy) : dy);
  const int32_t sum = static_cast<int32_t>(ax * ax + ay * ay);
  if (sum < 0) throw QORException(QORException::QOREX_DOMAIN);
  return std::sqrt(static_cast<double>(sum));
}

double QORPoint::Distance(const QORPoint* a, const QORPoint* b) { return TQHypot(b->x - a->x, b->y - a->y); }

bool QORRect::IsValid(int w, int h) const {
  return left >= 0 && top >= 0 && right >= 0 && bottom >= 0 && left <= w && right <= w &&
         top <= h && bottom <= h && left < right && top < bottom;
}
QORRect& QORRect::operator|=(const QORRect& o) {
  left = std::min(left, o.left);
  top = std::min(top, o.top);
  right = std::max(right, o.right);
  bottom = std::max(bottom, o.bottom);
  return *this;
}
// Disjoint inputs leave a reversed result: (0, 0, 4, 4) with (6, 6, 9, 9) gives (6, 6, 4, 4). Test
// with IsValid before NormalizeRect, which would make it a real area.
QORRect& QORRect::operator&=(const QORRect& o) {
  left = std::max(left, o.left);
  top = std::max(top, o.top);
  right = std::min(right, o.right);
  bottom = std::min(bottom, o.bottom);
  return *this;
}
void QORRect::NormalizeRect() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

namespace {
int SideLength(const QORPoint& a, const QORPoint& b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return static_cast<int>(TQsqrt(dx * dx + dy * dy));
}

// Every point scaled and truncated, or, when one would leave the int range, none.
void Scale(std::initializer_list<QORPoint*> points, double fx, double fy) {
  QORPoint scaled[7];
  QORPoint* s = scaled;
  for (QORPoint* p : points) *s++ = QORPoint(TQTruncToInt(p->x * fx), TQTruncToInt(p->y * fy));
  s = scaled;
  for (QORPoint* p : points) *p = *s++;
}
}  // namespace

QORQuadrangle::~QORQuadrangle() = default;
bool QORQuadrangle::IsNull() const { return p0.IsNull() && p1.IsNull() && p2.IsNull() && p3.IsNull(); }
void QORQuadrangle::SetNull() { p0.SetNull(); p1.SetNull(); p2.SetNull(); p3.SetNull(); }
int QORQuadrangle::GetTopSideLength() const { return SideLength(p0, p1); }
int QORQuadrangle::GetBottomSideLength() const { return SideLength(p2, p3); }
int QORQuadrangle::GetLeftSideLength() const { return SideLength(p0, p2); }
int QORQuadrangle::GetRightSideLength() const { return SideLength(p1, p3); }
QORRect QORQuadrangle::GetRect() const {
  return QORRect(std::min({p0.x, p1.x, p2.x, p3.x}), std::min({p0.y, p1.y, p2.y, p3.y}),
                 std::max({p0.x, p1.x, p2.x, p3.x}), std::max({p0.y, p1.y, p2.y, p3.y}));
}
int QORQuadrangle::GetWidth() const { return GetRect().Width(); }
int QORQuadrangle::GetHeight() const { return GetRect().Height(); }
QORPoint QORQuadrangle::GetCenter() const { return GetRect().Center(); }

// Direction of the edge p0 to p1 in radians, clockwise on screen since y points down. atan covers
// only edges pointing right, so the others are shifted by pi: dx = -1, dy = 1 gives -pi/4 + pi =
// 3pi/4.
double QORQuadrangle::GetAngle() const {
  const int dx = p1.x - p0.x, dy = p1.y - p0.y;
  if (dx == 0) return dy > 0 ? M_PI / 2 : -M_PI / 2;
  const double t = std::atan(static_cast<double>(dy) / dx);
  if (dx > 0) return t;
  return dy > 0 ? t + M_PI : t - M_PI;
}
double QORQuadrangle::GetAngleDegree() const { return GetAngle() * 180.0 / M_PI; }

// Products in 64 bits: the same results as 32-bit ones wherever those do not overflow.
bool QORQuadrangle::IsPointRightSide(const QORPoint& p, const QORPoint& a, const QORPoint& b) {
  // Axis-parallel lines are handled first because the divisions below need both differences
  // nonzero. A point on the line passes when a to b runs right or up and fails when it runs down
  // or left, so a box (0, 0)-(10, 10) holds (0, 0) but not (10, 10).
  if (a.x == b.x) return a.y < b.y ? p.x < a.x : p.x >= a.x;
  if (a.y == b.y) return a.x < b.x ? p.y >= a.y : p.y < a.y;
  // xl is where the line crosses the row of p and yl where it crosses the column of p; p must pass
  // both comparisons.
  const int64_t xl = a.x + static_cast<int64_t>(p.y - a.y) * (b.x - a.x) / (b.y - a.y);
  const int64_t yl = a.y + static_cast<int64_t>(p.x - a.x) * (b.y - a.y) / (b.x - a.x);
  const bool right = a.x < b.x, down = a.y < b.y;
  if (right && down) return p.x < xl && p.y >= yl;
  if (right) return p.x >= xl && p.y >= yl;
  if (down) return p.x < xl && p.y < yl;
  return p.x >= xl && p.y < yl;
}

bool QORQuadrangle::PtInQuadrangle(const QORPoint& p) const {
  return IsPointRightSide(p, p0, p1) && IsPointRightSide(p, p1, p3) && IsPointRightSide(p, p3, p2) &&
         IsPointRightSide(p, p2, p0);
}

void QORQuadrangle::Rotate(double degrees) {
  if (!std::isfinite(degrees)) throw QORException(QORException::QOREX_PARAMETER);
  if (degrees < 0.001) return;
  const QORPoint c = GetCenter();
  const double r = degrees * M_PI / 180.0, cs = std::cos(r), sn = std::sin(r);
  // Results wait here so that a failed conversion leaves the shape as it was. At 90 degrees (10,
  // 0) around the centre (5, 5) lands on (10, 10), which is clockwise on screen.
  QORPoint turned[4];
  QORPoint* t = turned;
  for (const QORPoint* p : {&p0, &p1, &p2, &p3}) {
    const double x = static_cast<double>(p->x) - c.x, y = static_cast<double>(p->y) - c.y;
    *t++ = QORPoint(TQTruncToInt(std::trunc(x * cs - y * sn) + c.x), TQTruncToInt(std::trunc(x * sn + y * cs) + c.y));
  }
  p0 = turned[0];
  p1 = turned[1];
  p2 = turned[2];
  p3 = turned[3];
}

// Lengthens both diagonals by the factor, half of the growth at each end: f = 2 gives k = 0.5, and
// a box (0, 0)-(10, 10) becomes (-5, -5)-(15, 15).
void QORQuadrangle::Inflate(double f) {
  const double k = (f - 1) * 0.5;
  const int u = TQTruncToInt((p3.x - p0.x) * k), v = TQTruncToInt((p3.y - p0.y) * k);
  const int u2 = TQTruncToInt((p1.x - p2.x) * k), v2 = TQTruncToInt((p2.y - p1.y) * k);
  p0.x -= u; p0.y -= v; p3.x += u; p3.y += v;
  p1.x += u2; p1.y -= v2; p2.x -= u2; p2.y += v2;
}

// The qualified call bypasses virtual dispatch, so only the corners scale, even on a face.
void QORQuadrangle::Multiply(double f) { QORQuadrangle::Multiply(f, f); }
void QORQuadrangle::Multiply(double fx, double fy) { Scale({&p0, &p1, &p2, &p3}, fx, fy); }
void QORQuadrangle::Move(int dx, int dy) {
  for (QORPoint* p : {&p0, &p1, &p2, &p3}) { p->x += dx; p->y += dy; }
}

// a and b become opposite corners, and the other two come from turning the half diagonal by 90
// degrees about the middle: (0, 0) and (10, 10) give p1 = (10, 0) and p2 = (0, 10).
void QORQuadrangle::SetSquare(const QORPoint& a, const QORPoint& b) {
  p0 = a;
  p3 = b;
  const int cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2, d = (b.y - a.y) / 2, e = (b.x - a.x) / 2;
  p1 = QORPoint(cx + d, cy - e);
  p2 = QORPoint(cx - d, cy + e);
}

void QORQuadrangle::SetEyeQuadrangle(const QORPoint& a, const QORPoint& b) {
  const int c = (b.y - a.y) / 4, d = (b.x - a.x) / 4;
  p0 = QORPoint(a.x + c, a.y - d);
  p1 = QORPoint(b.x + c, b.y - d);
  p2 = QORPoint(a.x - c, a.y + d);
  p3 = QORPoint(b.x - c, b.y + d);
}

bool QORQuadrangle::IsValid(int w, int h, QORQuadrangle* upright) const {
  for (const QORPoint* p : {&p0, &p1, &p2, &p3})
    if (!p->IsValid(w, h)) return false;
  QORQuadrangle q;
  // Finds the quarter turn the shape is in and relabels the corners so that q.p0 is top left. With
  // p0 = (0, 10), p1 = (0, 0), p2 = (10, 10), the edge p0 to p1 is the steeper one and p0 lies
  // left of p2, so p1 becomes the top left.
  if (std::abs(p0.y - p1.y) < std::abs(p0.y - p2.y)) {
    if (p0.y < p2.y) q = *this;
    else { q.p0 = p3; q.p1 = p2; q.p2 = p1; q.p3 = p0; }
  } else if (p0.x < p2.x) {
    q.p0 = p1; q.p1 = p3; q.p2 = p0; q.p3 = p2;
  } else {
    q.p0 = p2; q.p1 = p0; q.p2 = p3; q.p3 = p1;
  }
  if (!(q.p0.x < q.p1.x && q.p0.y < q.p2.y && q.p2.x < q.p3.x && q.p1.y < q.p3.y)) return false;
  if (upright) {
    upright->p0 = q.p0; upright->p1 = q.p1; upright->p2 = q.p2; upright->p3 = q.p3;
  }
  return true;
}

QORFacePosition::~QORFacePosition() = default;

void QORFacePosition::Multiply(double fx, double fy) { Scale({&p0, &p1, &p2, &p3, &e1, &e2, &m}, fx, fy); }

void QORFacePosition::SetNull() {
  QORQuadrangle::SetNull();
  e1.SetNull(); e2.SetNull(); m.SetNull();
  score = 0;
}

// Builds a square with sides twice the distance from e1 to e2: (40, 40) and (80, 40) give (20,
// 20)-(100, 100). m must lie below the line e1 to e2 and between the sides; otherwise
// TQR_PARAMETER is returned with the corners already overwritten.
tagTQRESULT QORFacePosition::PartsToFacePosition() {
  const int dx = e2.x - e1.x, dy = e2.y - e1.y, hx = dx / 2, hy = dy / 2, gx = dx * 3 / 2, gy = dy * 3 / 2;
  p0 = QORPoint(e1.x + hy - hx, e1.y - hx - hy);
  p1 = QORPoint(e2.x + hx + hy, e2.y + hy - hx);
  p2 = QORPoint(e1.x - gy - hx, e1.y + gx - hy);
  p3 = QORPoint(e2.x + hx - gy, e2.y + gx + hy);
  if (!IsPointRightSide(m, e1, e2) || !IsPointRightSide(m, p2, p0) || !IsPointRightSide(m, p1, p3))
    return TQR_PARAMETER;
  if (IsPointRightSide(m, p3, p2)) return TQR_SUCCESS;
  // m lies past the bottom edge, so p2 and p3 move out while p0 and p1 stay. With an upright box
  // ending at 100 and m.y = 110, s is 11; the extra 1 puts m strictly inside.
  const int ex = p3.x - p2.x, ey = p3.y - p2.y;
  if (ey == 0) {
    const int s = m.y + (ex > 0 ? 1 : -1) - p2.y;
    p2.y += s; p3.y += s;
  } else if (ex == 0) {
    const int s = m.x + (ey > 0 ? 1 : -1) - p2.x;
    p2.x += s; p3.x += s;
  } else {
    // r is the vertical gap from the edge to m, widened by 2 as room for truncation. The edge then
    // moves at right angles to itself until it closes that gap, and p3 is rebuilt from p2 so that
    // length and slope stay exact.
    double r = m.y - (static_cast<double>((m.x - p2.x) * ey) / ex + p2.y);
    r = r >= 0 ? r + 2 : r - 2;
    const int t = ex * ex + ey * ey;
    p2.x = static_cast<int>(p2.x - ey * ex * r / t);
    p3.x = p2.x + ex;
    p2.y = static_cast<int>(ex * ex * r / t + p2.y);
    p3.y = p2.y + ey;
  }
  return TQR_SUCCESS;
}

bool QORFacePosition::JudgeFacePosOverlap(QORFacePosition other) const {
  return PtInQuadrangle(other.GetCenter()) || other.PtInQuadrangle(GetCenter());
}

bool TQQuadrangle_IsPointRightSide(const QORPoint* p, const QORPoint* a, const QORPoint* b) {
  return QORQuadrangle::IsPointRightSide(*p, *a, *b);
}
void TQQuadrangle_Rotate(QORQuadrangle* q, double d) { q->Rotate(d); }
void TQQuadrangle_Inflate(QORQuadrangle* q, double f) { q->Inflate(f); }
void TQQuadrangle_Multiply(QORQuadrangle* q, double f) { q->QORQuadrangle::Multiply(f, f); }
void TQQuadrangle_MultiplyXY(QORQuadrangle* q, double fx, double fy) { q->QORQuadrangle::Multiply(fx, fy); }
void TQQuadrangle_Move(QORQuadrangle* q, int dx, int dy) { q->Move(dx, dy); }
void TQQuadrangle_SetSquare(QORQuadrangle* q, const QORPoint* a, const QORPoint* b) { q->SetSquare(*a, *b); }
void TQQuadrangle_SetEyeQuadrangle(QORQuadrangle* q, const QORPoint* a, const QORPoint* b) {
  q->SetEyeQuadrangle(*a, *b);
}
bool TQQuadrangle_IsValid(const QORQuadrangle* q, int w, int h, QORQuadrangle* u) { return q->IsValid(w, h, u); }
void TQFacePosition_MultiplyXY(QORFacePosition* f, double fx, double fy) { f->QORFacePosition::Multiply(fx, fy); }
tagTQRESULT TQFacePosition_PartsToFacePosition(QORFacePosition* f) { return f->PartsToFacePosition(); }
bool TQFacePosition_JudgeFacePosOverlap(const QORFacePosition* a, const QORFacePosition* b) {
  return a->JudgeFacePosOverlap(*b);
}
bool TQFaceArray_IsValidFacePositions(QORFacePosition* faces, int count, int w, int h) {
  if (!faces || count <= 0) return false;
  for (int i = 0; i < count; ++i)
    if (!faces[i].IsValid(w, h)) return false;
  return true;
}
// The whole circle must fit, though it may touch the border: in a 10 by 10 picture around (5, 5),
// r = 5 passes, while 6 and 0 fail.
bool TQCircle_IsValid(int w, int h, int x, int y, int r) {
  return x >= 0 && x <= w && y >= 0 && y <= h && r > 0 && r <= std::min(w, h) && x - r >= 0 &&
         x + r <= w && y - r >= 0 && y + r <= h;
}
