/*
 * Decides which feature bits each stage must run for a preview, and whether it can continue from
 * its cached result.
 */
#include "phototune/engine/StagePlan.h"

#include <bit>

namespace phototune::engine {

StageStep Merge(int p, int e, int c) {
  if ((p & e) == 0 && c == e) {
    if (p == 0) return {0, true};
    const int n = std::bit_width(static_cast<unsigned>(e));
    // With e = 0x5, n is 3 and below is 0x7: p = 0x8 runs alone, while p = 0x2 reruns 0x7.
    // Shifting by 32 would be undefined.
    const unsigned below = n >= 32 ? ~0u : (1u << n) - 1u;
    if ((static_cast<unsigned>(p) & below) == 0) return {p, true};
  }
  return {p | e, false};
}

RunPlan PlanPreview(const StageMasks& P, const StageMasks& E, int cacheCorrection, int cacheEffect, int cacheTone) {
  RunPlan plan;
  plan.sensing = P.sensing & ~(E.sensing & ~kSensingRerun);
  plan.producing = P.producing & ~(E.producing & ~kProducingRerun);
  plan.correction = Merge(P.correction, E.correction, cacheCorrection);
  if (P.correction != 0 || !plan.correction.cont)
    plan.effect = {E.effect | P.effect, false};
  else
    plan.effect = Merge(P.effect, E.effect, cacheEffect);
  // A rerun effect stage makes the cached tone result stale.
  if (P.effect != 0 || !plan.effect.cont)
    plan.tone = {E.tone | P.tone, false};
  else
    plan.tone = Merge(P.tone, E.tone, cacheTone);
  return plan;
}

}  // namespace phototune::engine
