// Any bytes as an SVG page: the check must answer, never crash or leak.
// Seeds: workshelf/fuzz/corpus/svg_check_fuzzer (scripts/fuzz-seeds).
#include <cstddef>
#include <cstdint>

#include "workshelf/works/svg/SvgSafetyCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvane::workshelf::svg::SvgCheckResult result;
  orvane::workshelf::svg::checkSvgMemory(reinterpret_cast<const char*>(data), size, result);
  return 0;
}
