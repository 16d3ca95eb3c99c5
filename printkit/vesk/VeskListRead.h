#pragma once
// Scoped holders of value-list requests for the response readers: the result
// arrays are released on every path out of a reader.

#include "printkit/vesk/VeskResponse.h"
#include "printkit/vesk/VeskText.h"
#include "printkit/vesk/VeskValueList.h"

namespace vesk {

struct List {
  VESK_VALUE_LIST_REQUEST req{};
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  ~List() { VESK_Free(req.results); }

  int32_t read(const char* text, uint32_t length, const char* format, const char* element, int32_t mode,
               const VESK_VALUE_NAME* table, uint16_t rows) {
    VESK_Free(req.results);
    req = VESK_PrintRequest(format, element, mode, table, rows);
    return VESK_ReadValueList(text, length, &req);
  }
  uint32_t count() const { return req.resultCount; }
  const VESK_VALUE_LIST_ENTRY& at(uint32_t i) const { return req.results[i]; }
  bool has(int32_t value) const {
    for (uint32_t i = 0; i < count(); ++i) {
      if (req.results[i].value == value) return true;
    }
    return false;
  }
  // Presence mode: the element exists in some namespace.
  bool anyPresent() const { return has(2); }
};

template <uint32_t N>
struct Slots {
  VESK_VALUE_LIST_REQUEST req[N]{};
  Slots() = default;
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  ~Slots() { VESK_ReleaseValueListRequests(N, req); }

  void set(uint32_t i, const char* format, const char* element, const VESK_VALUE_NAME* table, uint16_t rows) {
    req[i] = VESK_PrintRequest(format, element, VESK_LIST_MODE_VALUES, table, rows);
  }
  int32_t read(const char* text, uint32_t length, const char* extra, uint32_t nameSpace) {
    return VESK_ReadValueLists(text, length, req, N, extra, nameSpace);
  }
};

}  // namespace vesk
