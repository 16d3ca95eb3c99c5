/*
 * Declares the value types for points, rectangles, four-cornered shapes and faces, with plain
 * functions that work on them through pointers. A face is a quadrangle with three more points and
 * a score, so shape methods work on it, but those not overridden touch the corners only.
 * Coordinates are stored as given; the IsValid calls are the separate step that checks them
 * against a picture of w by h.
 */
#pragma once
#include "phototune/image/Export.h"
#include "phototune/image/QORException.h"

// Integer geometry in pixel coordinates: x to the right, y downward.
struct QORtagPOINT {
  int x, y;
};
struct tagQORRECT {
  int left, top, right, bottom;
};

class PHOTOTUNE_API QORSize {
public:
  QORSize() = default;
  QORSize(int w, int h) : cx(w), cy(h) {}
  int cx = 0, cy = 0;
};

class PHOTOTUNE_API QORPoint {
public:
  // Leaves x and y unset, so assign the point before reading it.
  QORPoint() {}
  QORPoint(int px, int py) : x(px), y(py) {}
  QORPoint(const QORtagPOINT& p) : x(p.x), y(p.y) {}
  QORPoint& operator=(const QORtagPOINT& p) { x = p.x; y = p.y; return *this; }
  bool operator==(const QORPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const QORPoint& o) const { return !(*this == o); }
  void SetNull() { x = y = 0; }
  bool IsNull() const { return x == 0 && y == 0; }
  // Accepts x == w and y == h, since points mark corners of areas; do not use it to guard a pixel
  // access.
  bool IsValid(int w, int h) const { return x >= 0 && x <= w && y >= 0 && y <= h; }
  static double Distance(const QORPoint* a, const QORPoint* b);
  static double Distance(const QORPoint& a, const QORPoint& b) { return Distance(&a, &b); }
  int x, y;
};

class PHOTOTUNE_API QORRect {
public:
  // Leaves the four edges unset, unlike SetNull, which zeroes them.
  QORRect() {}
  QORRect(const tagQORRECT& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
  QORRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  QORRect(const QORPoint& tl, const QORSize& s) : left(tl.x), top(tl.y), right(tl.x + s.cx), bottom(tl.y + s.cy) {}
  QORRect(const QORPoint& tl, const QORPoint& br) : left(tl.x), top(tl.y), right(br.x), bottom(br.y) {}
  QORRect& operator=(const tagQORRECT& r) { return *this = QORRect(r); }
  // Right and bottom are exclusive, so no 1 is added: edges 2 and 5 give a width of 3. A reversed
  // rectangle gives a negative size.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  QORSize Size() const { return QORSize(Width(), Height()); }
  // Halves are truncated toward zero: edges 0 and 5 give 2.
  QORPoint Center() const { return QORPoint((left + right) / 2, (top + bottom) / 2); }
  QORPoint TopLeft() const { return QORPoint(left, top); }
  QORPoint BottomRight() const { return QORPoint(right, bottom); }
  bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool IsValid(int w, int h) const;
  bool operator==(const QORRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const QORRect& o) const { return !(*this == o); }
  QORRect& operator|=(const QORRect& o);
  QORRect& operator&=(const QORRect& o);
  void SetNull() { left = top = right = bottom = 0; }
  void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  void InflateRect(int dx, int dy) { left -= dx; top -= dy; right += dx; bottom += dy; }
  void NormalizeRect();
  int left, top, right, bottom;
};

// Four free corners, named by rows and not around the outline: p0 top left, p1 top right, p2
// bottom left, p3 bottom right. The inside tests rely on p0, p1, p3, p2 running clockwise on
// screen, so a mirrored shape does not work with them.
class PHOTOTUNE_API QORQuadrangle {
public:
  // Starting at -1 makes an unset shape fail IsValid for every picture size. It is not null in the
  // sense of IsNull, which looks for zeros.
  QORQuadrangle() : p0(-1, -1), p1(-1, -1), p2(-1, -1), p3(-1, -1) {}
  QORQuadrangle(const tagQORRECT& r)
      : p0(r.left, r.top), p1(r.right, r.top), p2(r.left, r.bottom), p3(r.right, r.bottom) {}
  QORQuadrangle(const QORQuadrangle&) = default;
  QORQuadrangle& operator=(const QORQuadrangle&) = default;
  virtual ~QORQuadrangle();
  virtual void Multiply(double fx, double fy);

  bool IsNull() const;
  // Not virtual: called through a QORQuadrangle pointer on a face, it clears the corners and
  // leaves the added points and score.
  void SetNull();
  int GetTopSideLength() const;
  int GetBottomSideLength() const;
  int GetLeftSideLength() const;
  int GetRightSideLength() const;
  int GetWidth() const;
  int GetHeight() const;
  QORRect GetRect() const;
  QORPoint GetCenter() const;
  double GetAngle() const;
  double GetAngleDegree() const;
  bool PtInQuadrangle(const QORPoint& p) const;
  bool PtInQuadrangle(int x, int y) const { return PtInQuadrangle(QORPoint(x, y)); }
  static bool IsPointRightSide(const QORPoint& p, const QORPoint& a, const QORPoint& b);
  void Rotate(double degrees);
  void Inflate(double factor);
  void Multiply(double f);
  void Move(int dx, int dy);
  void SetSquare(const QORPoint& a, const QORPoint& b);
  void SetEyeQuadrangle(const QORPoint& a, const QORPoint& b);
  // Besides the bounds, this requires the corners to be in proper order after undoing quarter
  // turns. On success the reordered corners go to upright if it is given; on failure upright is
  // left alone.
  bool IsValid(int w, int h, QORQuadrangle* upright = nullptr) const;

  QORPoint p0, p1, p2, p3;
};

// Adds e1, e2 and m, from which PartsToFacePosition derives the corners. Set all three before
// calling it; Multiply then keeps points and corners in step by scaling them together.
class PHOTOTUNE_API QORFacePosition : public QORQuadrangle {
public:
  QORFacePosition() : e1(-1, -1), e2(-1, -1), m(-1, -1), score(0) {}
  QORFacePosition(const QORQuadrangle& q) : QORQuadrangle(q), e1(-1, -1), e2(-1, -1), m(-1, -1), score(0) {}
  QORFacePosition(const QORFacePosition&) = default;
  QORFacePosition& operator=(const QORFacePosition&) = default;
  ~QORFacePosition() override;
  void Multiply(double fx, double fy) override;
  void SetNull();
  tagTQRESULT PartsToFacePosition();
  // True when either box holds the centre of the other, so boxes that only share a corner area do
  // not count.
  bool JudgeFacePosOverlap(QORFacePosition other) const;

  QORPoint e1, e2, m;
  int score;
};

class PHOTOTUNE_API QORCircle {
public:
  QORCircle() = default;
  QORCircle(int cx, int cy, int r) : x(cx), y(cy), radius(r) {}
  int x = 0, y = 0, radius = 0;
};

// The functions below use their pointer arguments as given, so these must not be null, with two
// exceptions: a null upright asks for no output, and null faces give false.
PHOTOTUNE_API double TQHypot(int dx, int dy);
PHOTOTUNE_API bool TQQuadrangle_IsPointRightSide(const QORPoint* p, const QORPoint* a, const QORPoint* b);
PHOTOTUNE_API void TQQuadrangle_Rotate(QORQuadrangle* q, double degrees);
PHOTOTUNE_API void TQQuadrangle_Inflate(QORQuadrangle* q, double factor);
PHOTOTUNE_API void TQQuadrangle_Multiply(QORQuadrangle* q, double f);
PHOTOTUNE_API void TQQuadrangle_MultiplyXY(QORQuadrangle* q, double fx, double fy);
PHOTOTUNE_API void TQQuadrangle_Move(QORQuadrangle* q, int dx, int dy);
PHOTOTUNE_API void TQQuadrangle_SetSquare(QORQuadrangle* q, const QORPoint* a, const QORPoint* b);
PHOTOTUNE_API void TQQuadrangle_SetEyeQuadrangle(QORQuadrangle* q, const QORPoint* a, const QORPoint* b);
PHOTOTUNE_API bool TQQuadrangle_IsValid(const QORQuadrangle* q, int w, int h, QORQuadrangle* upright);
PHOTOTUNE_API void TQFacePosition_MultiplyXY(QORFacePosition* f, double fx, double fy);
PHOTOTUNE_API tagTQRESULT TQFacePosition_PartsToFacePosition(QORFacePosition* f);
PHOTOTUNE_API bool TQFacePosition_JudgeFacePosOverlap(const QORFacePosition* a, const QORFacePosition* b);
PHOTOTUNE_API bool TQFaceArray_IsValidFacePositions(QORFacePosition* faces, int count, int w, int h);
PHOTOTUNE_API bool TQCircle_IsValid(int w, int h, int x, int y, int radius);
