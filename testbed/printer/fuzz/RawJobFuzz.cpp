// Fuzzes the simulated printer's reading of a raw print stream: any bytes,
// fed whole or in two pieces, end in the same verdict and never crash.
// Seeds: testbed/printer/fuzz/corpus/raw_job_fuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <string>

#include "testbed/printer/RawJobParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  testbed::printer::RawJobParser whole;
  const bool a = whole.feed(bytes, size) && whole.finish();
  testbed::printer::RawJobParser split;
  const size_t half = size / 2;
  const bool b = split.feed(bytes, half) && split.feed(bytes + half, size - half) && split.finish();
  if (a != b || whole.pages() != split.pages()) __builtin_trap();
  return 0;
}
