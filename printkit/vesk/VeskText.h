#pragma once
// Memory and text functions shared by the command builders and the response
// readers. Every block the library hands out comes from VESK_Alloc (zero
// filled) and goes back through VESK_Free.

#include "printkit/vesk/VeskTypes.h"

void* VESK_Alloc(int32_t size);
// Grows or shrinks a block from VESK_Alloc; new bytes are zero. Null on failure
// (the old block stays valid).
void* VESK_Realloc(void* block, size_t oldSize, size_t newSize);
void VESK_Free(void* block);

void VESK_MemMove(const void* source, void* destination, int32_t count);
void VESK_MemMoveU(const void* source, void* destination, uint32_t count);
void VESK_MemZero(void* buffer, int32_t count);
void VESK_MemZeroU(void* buffer, uint32_t count);
const char* VESK_MemFind(const char* range, int32_t rangeLength, const char* pattern, int32_t patternLength);

int32_t VESK_StrLen(const char* text);
int32_t VESK_StrCopy(const char* text, char* buffer);
int32_t VESK_AppendAttributeFormat(char* text);

int32_t VESK_IntToText(int32_t value, char* buffer, int32_t bufferSize);
int32_t VESK_UIntToText(uint32_t value, char* buffer, int32_t bufferSize);

int32_t VESK_MeasureFormat(const char* format, const char* const* args, int32_t count);
int32_t VESK_RenderFormat(char* text, int32_t room, const char* const* args, int32_t count);
