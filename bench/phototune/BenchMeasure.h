#pragma once
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchPictures.h"

// The timed loop shared by both sides of every kernel, with the peak memory one run adds.
namespace phototune::bench {

// A field of /proc/self/status in kB, or -1.
inline long StatusKb(const char* key) {
  long kb = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, key, n) == 0) kb = std::atol(line + n);
    std::fclose(f);
  }
  return kb;
}

// Resident memory op adds at its peak, in MB, or -1 where the kernel cannot say. Free heap
// pages go back first, so that memory the previous benchmark left does not hide op's own.
template <class Op>
double PeakMegabytes(Op& op) {
  malloc_trim(0);
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return -1;
  const bool reset = std::fputs("5", f) >= 0;  // 5: peak resident size back to the current one
  if (std::fclose(f) != 0 || !reset) return -1;
  const long base = StatusKb("VmRSS:");
  op();
  const long peak = StatusKb("VmHWM:");
  return base < 0 || peak < 0 ? -1 : static_cast<double>(peak - base) / 1024.0;
}

// Times op, which works on pixels pixels. The first call of each benchmark (one static per
// lambda type) also runs it twice untimed: once to warm up tables built on first use, once to
// measure its peak memory.
template <class Op>
void Measure(benchmark::State& state, Op op, double pixels = kPixels) {
  static const double peak = [&] {
    op();
    return PeakMegabytes(op);
  }();
  for (auto _ : state) {
    op();
    benchmark::ClobberMemory();
  }
  state.counters["peak_MB"] = peak;
  state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace phototune::bench
