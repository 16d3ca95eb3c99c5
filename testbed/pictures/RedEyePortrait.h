#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A small painted portrait for the red-eye tests: a face with two eyes (white, iris and a
// flash-red pupil with a glint) and a red ball beside it, as 8-bit R, G, B rows, top down.
namespace testbed::pictures {

struct Pupil {
  int x, y, r;
  // The red of the flash at the pupil's centre; towards the iris it fades into a darker red.
  uint8_t red[3] = {205, 38, 42};
  bool glint = true;
  bool eyeAround = true;  // the white and the iris
};

struct Portrait {
  int width = 320, height = 240;
  std::vector<uint8_t> rgb;
  uint8_t* At(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline void Blend(uint8_t* p, const double c[3], double cover) {
  for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(std::clamp(p[i] * (1 - cover) + c[i] * cover, 0.0, 255.0));
}

inline void PaintEye(Portrait& img, int cx, int cy, int r) {
  const double white[3] = {226, 214, 208}, iris[3] = {84, 68, 52};
  for (int y = std::max(0, cy - 2 * r); y <= std::min(img.height - 1, cy + 2 * r); ++y)
    for (int x = std::max(0, cx - 3 * r); x <= std::min(img.width - 1, cx + 3 * r); ++x) {
      const double e = std::hypot((x - cx) / (2.6 * r), (y - cy) / (1.3 * r));
      if (e <= 1) Blend(img.At(x, y), white, std::min(1.0, (1 - e) * 4));
      if (std::hypot(x - cx, y - cy) <= 1.7 * r) Blend(img.At(x, y), iris, 1);
    }
}

inline void PaintPupil(Portrait& img, const Pupil& p) {
  if (p.eyeAround) PaintEye(img, p.x, p.y, p.r);
  for (int y = std::max(0, p.y - p.r - 2); y <= std::min(img.height - 1, p.y + p.r + 2); ++y)
    for (int x = std::max(0, p.x - p.r - 2); x <= std::min(img.width - 1, p.x + p.r + 2); ++x) {
      const double d = std::hypot(x - p.x, y - p.y);
      const double cover = std::clamp(p.r + 0.5 - d, 0.0, 1.0);
      if (cover <= 0) continue;
      const double t = (d / p.r) * (d / p.r);
      const double c[3] = {p.red[0] * (1 - 0.6 * t) + 62 * 0.6 * t, p.red[1] * (1 - 0.6 * t) + 40 * 0.6 * t,
                           p.red[2] * (1 - 0.6 * t) + 40 * 0.6 * t};
      Blend(img.At(x, y), c, cover);
    }
  if (!p.glint) return;
  const double gx = p.x - p.r * 0.35, gy = p.y - p.r * 0.35, gr = std::max(1.0, p.r * 0.28);
  const double white[3] = {250, 250, 250};
  for (int y = static_cast<int>(gy - gr - 1); y <= static_cast<int>(gy + gr + 1); ++y)
    for (int x = static_cast<int>(gx - gr - 1); x <= static_cast<int>(gx + gr + 1); ++x)
      if (x >= 0 && y >= 0 && x < img.width && y < img.height && std::hypot(x - gx, y - gy) <= gr)
        Blend(img.At(x, y), white, 1);
}

inline void PaintBall(Portrait& img, int cx, int cy, int r) {
  for (int y = std::max(0, cy - r); y <= std::min(img.height - 1, cy + r); ++y)
    for (int x = std::max(0, cx - r); x <= std::min(img.width - 1, cx + r); ++x) {
      if (std::hypot(x - cx, y - cy) > r) continue;
      const double light = 0.55 + 0.45 * std::max(0.0, 1 - std::hypot(x - cx + r / 3.0, y - cy + r / 3.0) / (1.3 * r));
      const double c[3] = {215 * light, 25 * light, 30 * light};
      Blend(img.At(x, y), c, 1);
    }
}

// The face without eyes: a shaded skin-toned oval on a grey-blue wall.
inline Portrait Face(int width = 320, int height = 240) {
  Portrait img;
  img.width = width, img.height = height;
  img.rgb.resize(static_cast<size_t>(width) * height * 3);
  const double fx = width / 2.0, fy = height * 0.54, rx = width * 0.28, ry = height * 0.48;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = img.At(x, y);
      const double e = std::hypot((x - fx) / rx, (y - fy) / ry);
      if (e <= 1) {
        const double g = 170 - 60 * e * e + 6 * std::sin(x * 0.7) * std::cos(y * 0.5);
        p[0] = static_cast<uint8_t>(std::clamp(g + 35, 0.0, 255.0));
        p[1] = static_cast<uint8_t>(std::clamp(g * 0.78 + 12, 0.0, 255.0));
        p[2] = static_cast<uint8_t>(std::clamp(g * 0.68 + 6, 0.0, 255.0));
      } else {
        p[0] = static_cast<uint8_t>(96 + x * 40 / width), p[1] = static_cast<uint8_t>(118 + x * 40 / width);
        p[2] = static_cast<uint8_t>(140 + x * 40 / width);
      }
    }
  return img;
}

// Eyes at 0.39 and 0.61 of the width, 0.46 of the height.
inline int LeftEyeX(const Portrait& p) { return p.width * 39 / 100; }
inline int RightEyeX(const Portrait& p) { return p.width * 61 / 100; }
inline int EyeY(const Portrait& p) { return p.height * 46 / 100; }

// The whole portrait: both eyes red at pupil radius r, the red ball low on the right.
inline Portrait RedEyePortrait(int r = 5) {
  Portrait img = Face();
  PaintPupil(img, {LeftEyeX(img), EyeY(img), r});
  PaintPupil(img, {RightEyeX(img), EyeY(img), r});
  PaintBall(img, img.width * 89 / 100, img.height * 83 / 100, img.height / 13);
  return img;
}

}  // namespace testbed::pictures
