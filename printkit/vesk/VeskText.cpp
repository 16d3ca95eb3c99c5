/*
 * Wraps the C heap, memory and string calls with argument guards, and turns numbers and %s formats
 * into text. The memory routines treat null or empty input as nothing to do, while the copy and
 * number routines answer a negative code. Both number writers go through writeDigits, and
 * VESK_RenderFormat sizes its work block with VESK_MeasureFormat before it replaces the format in
 * place.
 */
#include "printkit/vesk/VeskText.h"

#include <cstdlib>
#include <cstring>

#include "printkit/vesk/VeskHolders.h"

void* VESK_Alloc(int32_t size) {
  if (size <= 0) return nullptr;
  return calloc(1, static_cast<size_t>(size));
}

// oldSize must be the block's real size, because clearing starts there: growing 8 bytes to 12
// zeroes bytes 8 to 11. A newSize of 0 returns null without freeing, so the block still belongs to
// the caller.
void* VESK_Realloc(void* block, size_t oldSize, size_t newSize) {
  if (newSize == 0) return nullptr;
  void* grown = realloc(block, newSize);
  if (!grown) return nullptr;
  if (newSize > oldSize) memset(static_cast<char*>(grown) + oldSize, 0, newSize - oldSize);
  return grown;
}

void VESK_Free(void* block) { free(block); }

void VESK_MemMove(const void* source, void* destination, int32_t count) {
  if (!source || !destination || source == destination || count <= 0) return;
  memmove(destination, source, static_cast<size_t>(count));
}

void VESK_MemMoveU(const void* source, void* destination, uint32_t count) {
  if (!source || !destination || source == destination || count == 0) return;
  memmove(destination, source, count);
}

void VESK_MemZero(void* buffer, int32_t count) {
  if (!buffer || count <= 0) return;
  memset(buffer, 0, static_cast<size_t>(count));
}

void VESK_MemZeroU(void* buffer, uint32_t count) {
  if (!buffer || count == 0) return;
  memset(buffer, 0, count);
}

const char* VESK_MemFind(const char* range, int32_t rangeLength, const char* pattern, int32_t patternLength) {
  if (!range || !pattern || rangeLength <= 0 || patternLength <= 0 || patternLength > rangeLength) return nullptr;
  for (int32_t i = 0; i + patternLength <= rangeLength; ++i) {
    if (range[i] == pattern[0] && memcmp(range + i, pattern, static_cast<size_t>(patternLength)) == 0) return range + i;
  }
  return nullptr;
}

int32_t VESK_StrLen(const char* text) {
  if (!text) return -128;
  return static_cast<int32_t>(strlen(text));
}

int32_t VESK_StrCopy(const char* text, char* buffer) {
  if (!text || !buffer) return -128;
  size_t n = strlen(text);
  memcpy(buffer, text, n + 1);
  return static_cast<int32_t>(n);
}

int32_t VESK_AppendAttributeFormat(char* text) {
  // The caller must leave room for 8 more characters and the terminator, since no buffer size is
  // passed in.
  if (!text) return -128;
  strcat(text, " %s=\"%s\"");
  return static_cast<int32_t>(strlen(text));
}

static int32_t writeDigits(uint32_t value, bool negative, char* buffer, int32_t bufferSize) {
  // The largest value, 4294967295, has ten digits. They are produced lowest first and copied out
  // backwards, and the result counts the terminator: -45 returns 4.
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  int32_t need = n + (negative ? 1 : 0) + 1;
  if (bufferSize < need) return -158;
  int32_t pos = 0;
  if (negative) buffer[pos++] = '-';
  while (n) buffer[pos++] = digits[--n];
  buffer[pos] = '\0';
  return pos + 1;
}

int32_t VESK_IntToText(int32_t value, char* buffer, int32_t bufferSize) {
  // INT32_MIN has no positive int32_t counterpart, so the negation below would overflow.
  if (!buffer || value == INT32_MIN) return -128;
  bool negative = value < 0;
  return writeDigits(static_cast<uint32_t>(negative ? -value : value), negative, buffer, bufferSize);
}

int32_t VESK_UIntToText(uint32_t value, char* buffer, int32_t bufferSize) {
  if (!buffer) return -128;
  return writeDigits(value, false, buffer, bufferSize);
}

int32_t VESK_MeasureFormat(const char* format, const char* const* args, int32_t count) {
  if (!format) return 0;
  // This is an upper bound, because the %s markers stay counted: "a%s" with "xyz" measures 7
  // although the rendered text takes 5 bytes.
  size_t total = strlen(format) + 1;
  for (int32_t i = 0; args && i < count; ++i) {
    if (args[i]) total += strlen(args[i]);
  }
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int32_t VESK_RenderFormat(char* text, int32_t room, const char* const* args, int32_t count) {
  if (!text || (count > 0 && !args) || count < 0) return -2;
  int32_t measure = VESK_MeasureFormat(text, args, count);
  if (measure <= 0) return -1;
  if (room < measure) return -4;
  // The result is built apart from text, which is still being read as the format. A format with
  // more markers than arguments therefore fails with text unchanged.
  vesk::Block<char> out(VESK_Alloc(measure));
  if (!out) return -1;
  int32_t pos = 0;
  int32_t next = 0;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      if (next >= count) return -2;
      const char* arg = args[next++];
      // A null argument uses up its marker and renders as nothing.
      if (arg) {
        size_t n = strlen(arg);
        memcpy(out.get() + pos, arg, n);
        pos += static_cast<int32_t>(n);
      }
      ++p;
    } else {
      out[pos++] = *p;
    }
  }
  out[pos] = '\0';
  memcpy(text, out.get(), static_cast<size_t>(pos) + 1);
  return pos;
}
