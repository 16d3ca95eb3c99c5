#pragma once
// The window scan: a coarse grid per level, an edge gate, the pattern stages of every set,
// refinement of a passing position over its neighbourhood with the full cascade.
#include <array>
#include <cstdint>
#include <vector>

#include "facefind/detect/LevelMaps.h"
#include "facefind/detect/Setup.h"

namespace facefind {

struct FdCandidate {
  int32_t x, y, w, h, kind, angle, score;
};

// A noisy picture can pass many windows; past this many candidates further hits are
// dropped, so that neither memory nor the pairwise grouping can run away.
inline constexpr size_t kFdMaxCandidates = 8192;

struct FdCandidateList {
  std::vector<FdCandidate> items;
  FdCandidateList() { items.reserve(500); }
  void Append(const FdCandidate& c) {
    if (items.size() < kFdMaxCandidates) items.push_back(c);
  }
};

// A set's features bound to the maps of one level: offsets from the window's origin.
struct FdBoundPattern {
  int32_t offset;
  const uint8_t* map;
  const int8_t* score;
  int32_t threshold;
};
struct FdBoundRect {
  int32_t origin[6];
  int32_t size1[2], size2[2];  // width, height x pitch
  const int8_t* score;
  int32_t threshold;
};

// The pattern stage as the scan walks it, one array per field: where each feature reads
// the level's upright class map of its radius (offset folded in), its scores by upright
// class (a quarter turn only permutes the classes), and its cumulative threshold, open
// (INT32_MIN) where no check falls.
struct FdClassPatterns {
  std::vector<const uint8_t*> at;
  std::vector<int32_t> threshold;
  std::vector<std::array<int8_t, 64>> score;
};

struct FdScanSet {
  const FdClassifierSet* set;
  const uint8_t* classOf;
  int windowWidth, windowHeight;
  std::vector<FdBoundPattern> patterns;
  std::vector<FdBoundRect> rects;
  FdClassPatterns walk;
  int rectsBound = 0;  // rects bound to the current level, from the first
};

struct FdScanContext {
  const FdSetupContext* setup = nullptr;
  std::vector<FdScanSet> sets;
  const FdLevelMaps* maps = nullptr;
  // The upright class of every code of the radius-1 map, then of the radius-2 map, for the
  // bound level.
  std::vector<uint8_t> classMap;
};

void FdCreateScanContext(const FdSetupContext& setup, FdScanContext& scan);
int32_t FdBindLevelMaps(FdScanContext& scan, const FdLevelMaps& maps);
// What the scan itself binds per level: the class maps and the walked pattern stages;
// the scan binds rects as its evaluation reaches them.
int32_t FdBindClassMaps(FdScanContext& scan, const FdLevelMaps& maps);

// Pattern stages at window position p (y x pitch + x); true and the sum when the set passes.
bool FdEvalPatternStages(const FdScanSet& set, int32_t p, int32_t& sum);
// The same stages through the class maps of FdBindClassMaps: the same answer and sum.
bool FdEvalClassStages(const FdScanSet& set, int32_t p, int32_t& sum);
// The rectangle stage from a pattern sum, on rects bound by FdBindLevelMaps; true and the
// final sum when the set passes.
bool FdEvalRectStage(const FdScanSet& set, const int32_t* grey, int32_t p, int32_t& sum);
int32_t FdScoreFromSum(int32_t sum, const int16_t* t, int n);

struct FdScanRange {
  int x0, y0, xEnd, yEnd, step;
};
FdScanRange FdRange(int width, int height, int radius, int marginPercent);

int32_t FdScanPyramid(const std::vector<FdGreyImage>& levels, FdScanContext& scan, FdCandidateList& list);

}  // namespace facefind
