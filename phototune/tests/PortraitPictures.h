#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "phototune/image/QORGeometry.h"
#include "phototune/tests/TestImages.h"

// Regions and small pictures for the portrait corrections.
namespace phototune::test {

inline QORQuadrangle Quad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
  QORQuadrangle q;
  q.p0 = QORPoint(x0, y0), q.p1 = QORPoint(x1, y1), q.p2 = QORPoint(x2, y2), q.p3 = QORPoint(x3, y3);
  return q;
}
// An upright box, corners top-left, top-right, bottom-left, bottom-right.
inline QORQuadrangle Box(int l, int t, int r, int b) { return Quad(l, t, r, t, l, b, r, b); }

inline void SetPixel(QORImageRAW8_8& img, int x, int y, int r, int g, int b) {
  uint16_t* p = img.RowPtr(y) + x * 3;
  p[0] = static_cast<uint16_t>(r << 8), p[1] = static_cast<uint16_t>(g << 8), p[2] = static_cast<uint16_t>(b << 8);
}

// The regions a caller may hand a manual correction on a w x h picture, and whether each
// lies inside it as a quadrangle (corners in order, every one within the picture).
struct RegionCase {
  const char* what;
  QORQuadrangle q;
  bool inside;
};
inline std::vector<RegionCase> HostileRegions(int w, int h) {
  return {
      {"outside the picture", Box(w - 10, h - 10, w + 30, h + 30), false},
      {"empty", Box(w / 2, h / 2, w / 2, h / 2), false},
      {"unset", QORQuadrangle(), false},
      {"corners crossed", Quad(10, 10, w - 10, 10, w - 10, h - 10, 10, h - 10), false},
      {"the whole picture", Box(0, 0, w, h), true},
      {"not convex", Quad(0, 0, w - 1, 0, 0, h - 1, 6, 6), true},
      {"a thin sliver", Box(10, 10, 11, h - 10), true},
  };
}

// A grey picture of value around with a rectangle of value inside.
inline QORImageRAW8_8 Square(int w, int h, uint16_t around, QORRect square, uint16_t inside) {
  QORImageRAW8_8 img = Constant(w, h, around);
  for (int y = square.top; y < square.bottom; ++y)
    for (int x = square.left; x < square.right; ++x)
      for (int c = 0; c < 3; ++c) img.RowPtr(y)[x * 3 + c] = inside;
  return img;
}

// A blue-grey picture with a skin-coloured face in the box, its samples scattered by up to
// noise around the skin tone.
inline QORImageRAW8_8 SkinFace(int w, int h, QORRect face, int noise, unsigned seed = 7) {
  QORImageRAW8_8 img(QORImageBase::sRGB);
  img.Create(w, h);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-noise, noise);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x >= face.left && x < face.right && y >= face.top && y < face.bottom) {
        const int n = d(rng);
        SetPixel(img, x, y, 215 + n, 160 + n, 130 + n);
      } else {
        SetPixel(img, x, y, 70, 90, 130);
      }
    }
  return img;
}

// The largest difference of one sample between two pictures of one size, and the number
// of samples that differ, over the rectangle.
struct Difference {
  int largest = 0;
  int count = 0;
};
inline Difference Compare(QORImageRAW8_8& a, QORImageRAW8_8& b, QORRect r) {
  Difference d;
  for (int y = r.top; y < r.bottom; ++y)
    for (int i = r.left * 3; i < r.right * 3; ++i) {
      const int diff = std::abs(a.RowPtr(y)[i] - b.RowPtr(y)[i]);
      d.largest = std::max(d.largest, diff);
      d.count += diff != 0;
    }
  return d;
}

}  // namespace phototune::test
