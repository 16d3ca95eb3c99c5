#pragma once
// The layout of the built-in model: per classifier set a pattern stage and a rectangle
// stage of int8 lookup scores, and 11 ascending score thresholds.
#include <cstdint>

namespace facefind {

inline constexpr int kWindow = 20;
inline constexpr int kPatternClasses = 59;
inline constexpr int kRectScores = 16;
inline constexpr int kScoreThresholds = 11;

// A lookup of the 8-neighbour pattern class at (x, y) of the radius-1 (map 0) or radius-2
// (map 1) pattern map, relative to the window.
struct FdPatternFeature {
  uint8_t x, y, map;
  int8_t score[kPatternClasses];
  int16_t threshold;  // cumulative
};
static_assert(sizeof(FdPatternFeature) == 64);

// Six rectangles: 0..2 of size w1 x h1, 3..5 of size w2 x h2; the score index compares
// their grey sums (S0<S1, S0<S2, S3<S4, S3<S5 as bits 0..3).
struct FdRectFeature {
  uint8_t w1, h1, w2, h2;
  uint8_t x[6];
  uint8_t y[6];
  int8_t score[kRectScores];
  int16_t threshold;  // cumulative
};
static_assert(sizeof(FdRectFeature) == 34);

enum FdKind : int32_t { kFrontal = 1, kTurned = 2, kTurnedMirrored = 4, kProfile = 8, kProfileMirrored = 16 };

struct FdClassifierDesc {
  int32_t rotation;  // 0, 90, 180, 270
  int32_t kind;
  int32_t angle;
  int32_t patternCount;
  const FdPatternFeature* patterns;
  int32_t rectCount;
  const FdRectFeature* rects;
  const int16_t* thresholds;
  int32_t thresholdCount;
  int32_t owned;
  int32_t group;  // 0 frontal, 1 turned, 2 profile
};

struct FdModel {
  const FdClassifierDesc* sets;
  int32_t count;
};

// The trained sets: frontal at -36, -18, 0, 18, 36 degrees, then turned, then profile.
const FdModel& FdBuiltInModel();

}  // namespace facefind
