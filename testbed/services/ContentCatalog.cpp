/*
 * Expands a name into repeatable bytes, where a shorter size yields a prefix of a longer one.
 */
#include "testbed/services/ContentCatalog.h"

#include <cstdint>

namespace testbed::services {

std::string contentBytes(const std::string& name, size_t size) {
  // FNV-1a of the name seeds a small generator.
  uint32_t state = 2166136261u;
  // The cast keeps bytes above 0x7F from sign-extending into the hash's upper bits.
  for (const char c : name) state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = static_cast<char>(state & 0xFF);
  }
  return bytes;
}

}  // namespace testbed::services
