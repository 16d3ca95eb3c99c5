#pragma once
#include "BenchPictures.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"

// Our side of the geometry kernels, shared by their benchmarks and by the peer's check of
// its result against ours. Each kernel makes a new picture, as the peer does.
namespace phototune::bench {

template <class I>
struct HalveNearest {
  using In = I;
  using Out = I;
  static constexpr bool kSamePixels = true;
  static void Ours(In& src, Out& dst) { src.ResizeNN(&dst, kWidth / 2, kHeight / 2); }
};

template <class I>
struct HalveAverage;
template <>
struct HalveAverage<QORImagesRAW8_0> {
  using In = QORImagesRAW8_0;
  using Out = QORImagesRAW8_0;
  static constexpr bool kSamePixels = false;  // the rounding of the average is each side's own
  static void Ours(In& src, Out& dst) { TQResizeAve_sRAW8_0(&src, &dst, kWidth / 2, kHeight / 2); }
};
template <>
struct HalveAverage<QORImagesRAW8_8> {
  using In = QORImagesRAW8_8;
  using Out = QORImagesRAW8_8;
  static constexpr bool kSamePixels = false;
  static void Ours(In& src, Out& dst) { src.ResizeAve(&dst, kWidth / 2, kHeight / 2); }
};

// Clockwise quarter and half turns.
template <class I, int Angle>
struct Turn {
  using In = I;
  using Out = I;
  static constexpr int kAngle = Angle;
  static constexpr bool kSamePixels = true;
  static void Ours(In& src, Out& dst) { src.Rotation(&dst, Angle); }
};
using Turn90x8 = Turn<QORImagesRAW8_0, 90>;
using Turn180x8 = Turn<QORImagesRAW8_0, 180>;
using Turn270x8 = Turn<QORImagesRAW8_0, 270>;
using Turn90x16 = Turn<QORImagesRAW8_8, 90>;

// Every geometry kernel with its name, for both sides' registrations.
#define PHOTOTUNE_GEOMETRY_KERNELS(X)                          \
  X("resize_nn_half_8bit", HalveNearest<QORImagesRAW8_0>)      \
  X("resize_nn_half_16bit", HalveNearest<QORImagesRAW8_8>)     \
  X("resize_ave_half_8bit", HalveAverage<QORImagesRAW8_0>)     \
  X("resize_ave_half_16bit", HalveAverage<QORImagesRAW8_8>)    \
  X("rotate_90_8bit", Turn90x8)                                \
  X("rotate_180_8bit", Turn180x8)                              \
  X("rotate_270_8bit", Turn270x8)                              \
  X("rotate_90_16bit", Turn90x16)

}  // namespace phototune::bench
