#pragma once
// What the capability readers share: the checked scan, the row lists they
// hand out, the index rules of the dependent records, and the reading of
// each distinct entry of a main list once.

#include <cstring>

#include "printkit/vesk/VeskListRead.h"
#include "printkit/vesk/VeskTables.h"

namespace vesk {

// Every reader checks the answer in the scan that reads its lists: a scan
// failure first, then the check, then the lists in the reader's order.
inline int32_t runChecked(Batch& b, const char* text, uint32_t length) {
  if (!text || !length) return VESK_ERROR_PARAMETER;
  int32_t r = b.run(text, length);
  if (r < 0) return r;
  return b.checkResult(VESK_ROW_GETCAPABILITY_RESPONSE);
}

// A u16 list ended by 0xFFFF, sized for count rows plus room extra rows.
inline uint16_t* newRowList(uint32_t count, uint32_t room) {
  auto* list = static_cast<uint16_t*>(VESK_Alloc(static_cast<int32_t>(sizeof(uint16_t) * (count + room + 1))));
  if (list) {
    for (uint32_t i = 0; i < count + room + 1; ++i) list[i] = VESK_ROW_NONE;
  }
  return list;
}

// The marked rows, ascending, as a list.
inline int32_t markedList(const bool* marked, uint32_t rows, uint16_t** list, int32_t* count) {
  uint32_t n = 0;
  for (uint32_t r = 1; r < rows; ++r) n += marked[r] ? 1 : 0;
  if (!n) return VESK_NOTHING;
  uint16_t* out = newRowList(n, 0);
  if (!out) return VESK_ERROR_MEMORY;
  n = 0;
  for (uint32_t r = 1; r < rows; ++r) {
    if (marked[r]) out[n++] = static_cast<uint16_t>(r);
  }
  *list = out;
  *count = static_cast<int32_t>(n);
  return 0;
}

// Keeps the non-empty rows of slots, in order, in a 0xFFFF-ended array.
template <size_t N>
void keepRows(uint16_t (&rows)[N], const VESK_VALUE_LIST_REQUEST& slots) {
  size_t n = 0;
  for (uint16_t i = 0; i < slots.resultCount && n + 1 < N; ++i) {
    if (slots.results[i].value != VESK_ROW_NONE) rows[n++] = static_cast<uint16_t>(slots.results[i].value);
  }
  for (; n < N; ++n) rows[n] = VESK_ROW_NONE;
}

inline int32_t slotNumber(const VESK_VALUE_LIST_REQUEST& slots, uint16_t i) {
  return i < slots.resultCount ? slots.results[i].value : 0;
}

inline int32_t checkIndex(const int32_t* index) {
  if (!index || *index < -1 || *index > 65535) return VESK_ERROR_PARAMETER;
  return 0;
}

// The main list of a dependent reader: index -1 asks for the count (answer
// 0), a valid index with a record of version 4 answers 1.
inline int32_t pickIndex(const List& main, int32_t* index, const uint16_t* version) {
  if (!main.count()) return VESK_NOTHING;
  if (*index == -1) {
    *index = static_cast<int32_t>(main.count());
    return 0;
  }
  if (static_cast<uint32_t>(*index) >= main.count() || !version) return VESK_ERROR_PARAMETER;
  if (*version != 4) return VESK_ERROR_VERSION;
  return 1;
}

// Entries of a main list by (row, namespace), each kept once in the order
// first met: repeated entries read the same dependent elements, so those are
// read once however often the printer repeats an entry.
template <uint16_t Rows>
struct Distinct {
  uint32_t count = 0;
  uint16_t row[Rows * 3];
  uint16_t nameSpace[Rows * 3];
  uint32_t of[Rows * 3] = {};  // by row * 3 + namespace: the distinct index + 1, 0 when not met

  uint32_t add(const VESK_VALUE_LIST_ENTRY& e) {
    uint32_t key = static_cast<uint32_t>(e.value) * 3 + e.nameSpace;
    if (!of[key]) {
      row[count] = static_cast<uint16_t>(e.value);
      nameSpace[count] = e.nameSpace;
      of[key] = ++count;
    }
    return of[key] - 1;
  }
};

// One list of the print service with the check: the list, or a failure.
inline int32_t readCheckedList(List& l, const char* text, uint32_t length, const char* element, int32_t mode,
                        const VESK_VALUE_NAME* table, uint16_t rows) {
  Batch b;
  b.addCheck();
  l.queue(b, VESK_PRINT_PATH_FORMAT, element, mode, table, rows);
  int32_t r = runChecked(b, text, length);
  if (r < 0) return r;
  return l.take(b);
}

// The kinds aggregated over every paper type (duplexprint, borderlessprint,
// printcolormode) as a row list.
int32_t aggregateOverPapertypes(const char* text, uint32_t length, int32_t kind, uint16_t** list, int32_t* count);

}  // namespace vesk
