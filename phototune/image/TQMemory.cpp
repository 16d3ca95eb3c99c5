#include "phototune/image/TQMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "phototune/image/QORException.h"

void* TQAlloc(unsigned int size) {
  if (size == 0) return nullptr;
  void* p = std::malloc(size);
  if (!p) throw QORException(QORException::QOREX_MEMORY);
  return p;
}

void* TQReAlloc(void* block, int size) {
  if (!block) {
    if (size == 0) return nullptr;
    if (size < 0) throw QORException(QORException::QOREX_MEMORY);
    return TQAlloc(static_cast<unsigned int>(size));
  }
  if (size <= 0) {
    // Releasing through a zero size is reported as 2; callers trimming an empty array rely on it.
    std::free(block);
    throw QORException(QORException::QOREX_MEMORY);
  }
  void* p = std::realloc(block, static_cast<size_t>(size));
  if (!p) throw QORException(QORException::QOREX_MEMORY);
  return p;
}

void TQFree(void* block) { std::free(block); }

namespace {

// A large picture's memory comes fresh from the system, and its first write
// would fault one small page at a time: thousands of faults for a picture of
// some megapixels. Large pages of its whole 2 MB stretches fault some
// hundred times fewer. Only a hint: where the system has none, nothing changes.
void AskForLargePages(void* p, size_t size) {
  constexpr size_t kLarge = size_t{2} << 20;
  if (size < 4 * kLarge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kLarge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

void* TQAllocZero(size_t size) {
  if (size == 0) return nullptr;
  void* p = std::calloc(size, 1);
  if (!p) throw QORException(QORException::QOREX_MEMORY);
  AskForLargePages(p, size);
  return p;
}

void* TQAllocForOverwrite(size_t size) {
  if (size == 0) return nullptr;
  void* p = std::malloc(size);
  if (!p) throw QORException(QORException::QOREX_MEMORY);
  AskForLargePages(p, size);
  return p;
}

void TQmemcpy(void* dst, size_t dstSize, const void* src, size_t count) {
  if (count == 0) return;
  if (!dst || !src || count > dstSize) throw QORException(QORException::QOREX_UNEXPECTED);
  std::memcpy(dst, src, count);
}

void TQmemset(void* dst, int value, size_t count) {
  if (!dst) throw QORException(QORException::QOREX_UNEXPECTED);
  std::memset(dst, value & 0xFF, count);
}

void TQmemmove(void* dst, size_t dstSize, const void* src, size_t count) {
  if (count == 0) return;
  if (!dst || !src || count > dstSize) throw QORException(QORException::QOREX_UNEXPECTED);
  std::memmove(dst, src, count);
}

extern "C" {
int QOR_printf(const char*, const char*, const char*) { return 0; }
int QOR_sprintf(char*, int, const char*) { return 0; }
int QOR_strcpy(char*, int, const char*) { return 0; }
unsigned long QOR_GetCurrentTime() { return 0; }
void PDCMemLeakCheck() {}
}
