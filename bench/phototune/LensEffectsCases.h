#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "BenchPictures.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"

// The three lens effects on the generated photo at 8 and 24 megapixels, and what their
// libvips peers are given to match: the fish-eye's centre and strength, and the Gaussian
// spread of the blur each effect's coarsest level amounts to at the photo's size.
namespace phototune::bench {

struct EffectSize {
  const char* name;
  int width, height;
};
constexpr EffectSize kEffectSizes[2] = {{"8mp", 3464, 2309}, {"24mp", kWidth, kHeight}};

constexpr int kFishEyeType = 2;
constexpr int kMiniatureType = 2;
constexpr int kBlurLevel = 5;

// The fish-eye round the middle; its second mapping's base and coefficient for the type,
// which libvips's radial map follows.
inline void FishEyeCentre(int w, int h, int& cx, int& cy) {
  cx = w / 2;
  cy = h / 2;
}
constexpr double kFishEyeBase = 4300 / 8192.0, kFishEyeCoefficient = 377;

// The miniature's coarsest level is 1/16 of a 2976-pixel short side; the background blur
// shrinks a 960-pixel short side to 960 / (2 x level).
inline double MiniatureSigma(int h) { return h / 186.0; }
inline double BackgroundSigma(int h) { return h * 2.0 * kBlurLevel / 960.0; }

// The generated photo of a size, 16-bit for the engine's handlers and 8-bit for libvips.
template <class I>
I& EffectPhoto(int k) {
  static I img[2];
  if (!img[k].GetImagePtr()) {
    Generate(img[k], kEffectSizes[k].width, kEffectSizes[k].height);
    img[k].SetColorSpace(QORImageBase::sRGB);
  }
  return img[k];
}

// An object in the middle third of the photo, at the photo's size.
inline QORImageY8& ObjectMask(int k) {
  static QORImageY8 mask[2];
  const int w = kEffectSizes[k].width, h = kEffectSizes[k].height;
  if (!mask[k].GetImagePtr()) {
    mask[k].Create(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) mask[k].RowPtr(y)[x] = x > w / 3 && x < 2 * w / 3 && y > h / 3 ? 255 : 0;
  }
  return mask[k];
}

// One benchmark per effect, named as the bench script pairs a side with its peer.
using EffectBenchmark = void (*)(benchmark::State&);
inline bool RegisterEffects(int k, const char* side, EffectBenchmark fishEye, EffectBenchmark miniature,
                            EffectBenchmark backgroundBlur) {
  const std::string tail = std::string("_") + kEffectSizes[k].name + "/" + side;
  for (auto [name, run] : {std::pair{"fisheye", fishEye}, std::pair{"miniature", miniature},
                           std::pair{"bgblur", backgroundBlur}})
    if (run != nullptr)  // a side may lack a peer of an effect
      benchmark::RegisterBenchmark((name + tail).c_str(), run)->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}

}  // namespace phototune::bench
