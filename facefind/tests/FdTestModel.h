/*
 * Builds classifier models in memory from seeded random features and fixed thresholds, with
 * helpers for default options and grey image records, so detector tests need no trained data.
 * Layout fills the feature vectors and leaves the table pointers of the descriptors null; Bind
 * then points the descriptors at the vectors and the model at the descriptors. The model owns
 * nothing itself, so the struct that holds it must stay alive while a test uses it.
 */
#pragma once
// Hand-made models for the structural tests: their behaviour is known, not trained.
#include <random>
#include <vector>

#include "facefind/detect/Detect.h"
#include "facefind/detect/FaceFind.h"

namespace facefind::test {

// Entry i of the four vectors belongs to the same set. A plain copy still points into its source
// and needs its own Bind; a move hands over the buffers, which is why Layout can return by value.
struct HandModel {
  std::vector<std::vector<FdPatternFeature>> patterns;
  std::vector<std::vector<FdRectFeature>> rects;
  std::vector<std::vector<int16_t>> thresholds;
  std::vector<FdClassifierDesc> descs;
  FdModel model{};

  // One set per (kind, angle), in the built-in order, each with random features whose
  // thresholds let every window through (or none).
  static HandModel Layout(unsigned seed, bool acceptAll = true, int patternCount = 12, int rectCount = 6) {
    HandModel m;
    std::mt19937 rng(seed);
    const int kinds[3] = {1, 2, 8}, angles[5] = {-36, -18, 0, 18, 36};
    for (int k = 0; k < 3; ++k)
      for (int a : angles) {
        std::vector<FdPatternFeature> p(patternCount);
        for (FdPatternFeature& f : p) {
          f.map = static_cast<uint8_t>(rng() % 2);
          f.x = static_cast<uint8_t>(rng() % (f.map ? 16 : 18));
          f.y = static_cast<uint8_t>(rng() % (f.map ? 16 : 18));
          // The remainder 0 to 254 becomes -127 to 127; the inner cast makes the subtraction
          // signed.
          for (int8_t& s : f.score) s = static_cast<int8_t>(static_cast<int>(rng() % 255) - 127);
          f.threshold = acceptAll ? INT16_MIN : INT16_MAX;
        }
        std::vector<FdRectFeature> r(rectCount);
        for (FdRectFeature& f : r) {
          f.w1 = static_cast<uint8_t>(1 + rng() % 6), f.h1 = static_cast<uint8_t>(1 + rng() % 6);
          f.w2 = static_cast<uint8_t>(1 + rng() % 6), f.h2 = static_cast<uint8_t>(1 + rng() % 6);
          for (int i = 0; i < 6; ++i) {
            const int w = i < 3 ? f.w1 : f.w2, h = i < 3 ? f.h1 : f.h2;
            // Rectangles 0 to 2 share the first size and 3 to 5 the second; the + 1 lets one touch
            // the far edge, so a width of 6 in a 20-pixel window starts at 0 to 14.
            f.x[i] = static_cast<uint8_t>(rng() % (kWindow - w + 1));
            f.y[i] = static_cast<uint8_t>(rng() % (kWindow - h + 1));
          }
          for (int8_t& s : f.score) s = static_cast<int8_t>(static_cast<int>(rng() % 255) - 127);
          f.threshold = acceptAll ? INT16_MIN : INT16_MAX;
        }
        m.patterns.push_back(std::move(p));
        m.rects.push_back(std::move(r));
        m.thresholds.push_back(acceptAll ? std::vector<int16_t>{-32000, -31000, -30000, -29000, -28000, -27000, -26000,
                                                                 -25000, -24000, -23000, -22000}
                                         : std::vector<int16_t>{30000, 30100, 30200, 30300, 30400, 30500, 30600,
                                                                30700, 30800, 30900, 31000});
        m.descs.push_back({0, kinds[k], a, patternCount, nullptr, rectCount, nullptr, nullptr, 11, 0, k});
      }
    m.Bind();
    return m;
  }

  // Call again after copying the struct or resizing a vector; changing feature values in place
  // needs no new call.
  void Bind() {
    for (size_t i = 0; i < descs.size(); ++i) {
      descs[i].patterns = patterns[i].data();
      descs[i].rects = rects[i].data();
      descs[i].thresholds = thresholds[i].data();
    }
    model = {descs.data(), static_cast<int32_t>(descs.size())};
  }
};

inline FdDetectOption Defaults() {
  FdDetectOption o;
  FdInitOption(&o);
  return o;
}

// The record borrows px, which must outlive it.
inline FdImageInfo GreyInfo(const std::vector<uint8_t>& px, int w, int h) {
  FdImageInfo info{};
  info.pixels = px.data();
  info.width = static_cast<uint16_t>(w);
  info.height = static_cast<uint16_t>(h);
  info.stride = w;
  info.bytesPerPixel = 1;
  return info;
}

}  // namespace facefind::test
