// Nearest-neighbour and area-average halving and quarter turns: our side. The libvips
// side is beside it where the build found libvips.
#include <benchmark/benchmark.h>

#include "BenchMeasure.h"
#include "GeometryOps.h"

using namespace phototune::bench;

namespace {

template <class K>
void BM_Ours(benchmark::State& state) {
  typename K::In& src = Source<typename K::In>();
  Measure(state, [&] {
    typename K::Out dst;
    K::Ours(src, dst);
    benchmark::DoNotOptimize(dst.GetImagePtr());
  });
}

}  // namespace

#define OURS(name, K) BENCHMARK(BM_Ours<K>)->Name(name "/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
PHOTOTUNE_GEOMETRY_KERNELS(OURS)
