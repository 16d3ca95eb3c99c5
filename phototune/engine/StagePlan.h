#pragma once
#include "phototune/engine/JobTable.h"

namespace phototune::engine {

// What one image stage does in a run: the handler bits it runs, and whether it works on
// its cached image (continue) or starts again from the previous stage's image.
struct StageStep {
  int flags = 0;
  bool cont = false;
  bool operator==(const StageStep&) const = default;
};

struct RunPlan {
  int sensing = 0;
  int producing = 0;
  StageStep correction, effect, tone;
};

// The cache can go on with p only when it holds exactly the entered bits e and p adds
// bits above all of them (handlers run in ascending bit order).
StageStep Merge(int p, int e, int c);

// Sensing bits 0x4, 0x20 and 0x40 run whenever pending; producing bits 0x2, 0x4 and 0x10
// are skipped once entered.
constexpr int kSensingRerun = 0x64;
constexpr int kProducingRerun = 0x7E9;

RunPlan PlanPreview(const StageMasks& pending, const StageMasks& entered, int cacheCorrection, int cacheEffect,
                    int cacheTone);

}  // namespace phototune::engine
