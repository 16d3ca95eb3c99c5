// Fuzzes the description scan of embedded colour profiles: any bytes, in a
// heap block of exactly their size, so a read past the end is caught.
// Seeds: printkit/fuzz/corpus/ProfileScanFuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "printkit/images/ProfileDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> profile(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(profile.get(), data, size);
  size_t seen = 0;
  orvane::sdk::rendering::images::scanProfileDescriptions(profile.get(), size, [&](const std::string& text) {
    if (text.size() > size) __builtin_trap();
    seen += text.size();
  });
  return 0;
}
