// Any bytes as an image container and as a scrambled JPEG. The first byte
// chooses the decoder's limit, so both the copy and the scaled path run.
// Seeds: workshelf/fuzz/corpus/image_readers_fuzzer (scripts/fuzz-seeds).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workshelf/works/images/QbjpegDecoder.h"
#include "workshelf/works/images/VqkImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvane::workshelf::VqkImage container;
  container.loadFromBytes(data, size);
  if (size == 0) return 0;
  orvane::workshelf::QbjpegDecoder decoder;
  decoder.limit = data[0] & 0x7F;
  std::vector<uint8_t> out;
  decoder.decodeBytesToMemory(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), out);
  return 0;
}
