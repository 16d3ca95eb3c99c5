#include <benchmark/benchmark.h>

#include <cstdio>

// A peer the build could not find is said here and in the JSON context, so that its
// kernels are not silently absent from the comparison.
int main(int argc, char** argv) {
#ifdef PHOTOTUNE_BENCH_PEERS_MISSING
  std::fprintf(stderr, "phototune_bench: peer missing: %s\n", PHOTOTUNE_BENCH_PEERS_MISSING);
  benchmark::AddCustomContext("peers_missing", PHOTOTUNE_BENCH_PEERS_MISSING);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
