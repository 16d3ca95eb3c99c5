#pragma once
// The call's list of classifier sets: the model's sets selected by kind, mirrored sets for
// the other viewing side, the final threshold from the sensitivity, quarter-turn copies, and
// a stable sort that puts frontal before turned before profile.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "facefind/model/ModelLayout.h"

namespace facefind {

// Class of each 8-bit code for the upright sets and the rotations 90, 180, 270.
struct FdClassTables {
  std::array<std::array<uint8_t, 256>, 4> byRotation;
  std::array<uint8_t, kPatternClasses> mirror;  // class of the left-right mirror image
};
const FdClassTables& FdClasses();
int FdRotationIndex(int rotation);  // 0, 90, 180, 270 -> 0..3

struct FdClassifierSet {
  FdClassifierDesc desc;
  int32_t finalThreshold = 0;
};

struct FdSetupContext {
  int orientation = 0, radius = 1, margin = 0;
  int windowWidth = kWindow, windowHeight = kWindow;
  std::vector<FdClassifierSet> sets;
  // Private feature tables of the mirrored sets.
  std::vector<std::unique_ptr<FdPatternFeature[]>> ownedPatterns;
  std::vector<std::unique_ptr<FdRectFeature[]>> ownedRects;
};
inline constexpr int kFdMaxSets = 100;

void FdMirrorPatterns(const FdPatternFeature* in, int count, FdPatternFeature* out);
void FdMirrorRects(const FdRectFeature* in, int count, FdRectFeature* out);

void FdSetupClassifiers(const FdModel& model, int kindMask, int sensitivity, int orientation, int radius, int margin,
                        FdSetupContext& setup);

}  // namespace facefind
