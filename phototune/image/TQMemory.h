#pragma once
#include <cstddef>
#include "phototune/image/Export.h"

// Heap and bounded byte operations of the image model; failures raise QORException.
PHOTOTUNE_API void* TQAlloc(unsigned int size);
PHOTOTUNE_API void* TQReAlloc(void* block, int size);
PHOTOTUNE_API void TQFree(void* block);
PHOTOTUNE_API void TQmemcpy(void* dst, size_t dstSize, const void* src, size_t count);
PHOTOTUNE_API void TQmemset(void* dst, int value, size_t count);
PHOTOTUNE_API void TQmemmove(void* dst, size_t dstSize, const void* src, size_t count);

// Zero-filled block for image buffers: no heap contents ever reach an output.
void* TQAllocZero(size_t size);
// Unfilled block for an image buffer its maker writes whole before anything reads it.
void* TQAllocForOverwrite(size_t size);

// Kept for callers that link against them; they have no effect here.
extern "C" {
PHOTOTUNE_API int QOR_printf(const char* a, const char* b, const char* c);
PHOTOTUNE_API int QOR_sprintf(char* dst, int size, const char* fmt);
PHOTOTUNE_API int QOR_strcpy(char* dst, int size, const char* src);
PHOTOTUNE_API unsigned long QOR_GetCurrentTime();
PHOTOTUNE_API void PDCMemLeakCheck();
}
