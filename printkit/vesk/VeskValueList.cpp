#include "printkit/vesk/VeskValueList.h"

#include <cstring>

#include "printkit/vesk/VeskQuery.h"
#include "printkit/vesk/VeskText.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Orders entries ascending by order (selection by swaps, as the printer's
// ordering numbers expect).
void sortByOrder(VESK_VALUE_LIST_ENTRY* e, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i + 1; j < n; ++j) {
      if (e[j].order < e[i].order) {
        VESK_VALUE_LIST_ENTRY t = e[i];
        e[i] = e[j];
        e[j] = t;
      }
    }
  }
}

// Entries with an order first, ascending; unordered and unfilled slots last.
void sortSlots(VESK_VALUE_LIST_ENTRY* e, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i + 1; j < n; ++j) {
      if (e[j].order >= 0 && (e[i].order < 0 || e[i].order > e[j].order)) {
        VESK_VALUE_LIST_ENTRY t = e[i];
        e[i] = e[j];
        e[j] = t;
      }
    }
  }
}

struct Collect {
  const VESK_VALUE_NAME* table;
  uint16_t rowCount;
  uint16_t nameSpace;
  VESK_VALUE_LIST_ENTRY* entries;
  uint32_t count;
  uint32_t capacity;
  bool slots;  // fixed slots: unknown words keep their place, overflow fails
};

int32_t collectItem(void* context, const char* item, uint32_t length) {
  auto* c = static_cast<Collect*>(context);
  int32_t value = 0;
  int16_t order = -1;
  int32_t r = VESK_LookupValue(c->table, c->rowCount, item, static_cast<int32_t>(length), &value, &order);
  if (r < 0) return r;
  if (c->table && value == VESK_ROW_NONE && !c->slots) return 0;
  if (c->count >= c->capacity) {
    if (c->slots) return VESK_ERROR_PARAMETER;
    // A result count is 16-bit: a longer list cannot be handed out.
    if (c->capacity >= 0xFFFF) return VESK_ERROR_LIST;
    uint32_t next = c->capacity ? c->capacity * 2 : 8;
    if (next > 0xFFFF) next = 0xFFFF;
    void* p = VESK_Realloc(c->entries, sizeof(VESK_VALUE_LIST_ENTRY) * c->capacity,
                           sizeof(VESK_VALUE_LIST_ENTRY) * next);
    if (!p) return VESK_ERROR_MEMORY;
    c->entries = static_cast<VESK_VALUE_LIST_ENTRY*>(p);
    c->capacity = next;
  }
  c->entries[c->count++] = VESK_VALUE_LIST_ENTRY{value, c->nameSpace, order};
  return 0;
}

}  // namespace

int32_t VESK_RenderPath(char* buffer, const char* format, const char* const* args, int32_t count) {
  if (!buffer || !format) return VESK_ERROR_PARAMETER;
  size_t n = strlen(format);
  if (n >= VESK_PATH_ROOM) return VESK_ERROR_BUFFER;
  memcpy(buffer, format, n + 1);
  int32_t r = VESK_RenderFormat(buffer, VESK_PATH_ROOM, args, count);
  return r < 0 ? VESK_ERROR_BUFFER : r;
}

int32_t VESK_ForEachListItem(const char* text, uint32_t length, int32_t (*item)(void*, const char*, uint32_t),
                             void* context) {
  uint32_t i = 0;
  while (i < length) {
    char ch = text[i];
    if (isSpace(ch) || ch == ',' || ch == ':') {
      ++i;
      continue;
    }
    uint32_t start = i;
    while (i < length && !isSpace(text[i]) && text[i] != ',' && text[i] != ':') ++i;
    int32_t r = item(context, text + start, i - start);
    if (r < 0) return r;
  }
  return 0;
}

int32_t VESK_ParseNumber(const char* text, int32_t length) {
  if (!text || length <= 0) return VESK_NO_NUMBER;
  int32_t i = 0;
  while (i < length && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= length) return VESK_NO_NUMBER;
  uint64_t value = 0;
  bool digits = false;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    digits = true;
    if (value <= 0xFFFFFFFFull) value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    ++i;
  }
  if (!digits) return VESK_NO_NUMBER;
  // A value outside the signed range is refused rather than wrapped, so it
  // can never come back as the "not set" marker -1.
  if (negative) return value >= 2147483648ull ? VESK_NO_NUMBER : -static_cast<int32_t>(value);
  return value > 2147483647ull ? VESK_NO_NUMBER : static_cast<int32_t>(value);
}

int32_t VESK_CountListItems(const char* text, int32_t length, int32_t* count) {
  if (length <= 0 || !count || !text) return VESK_ERROR_LIST;
  int32_t n = 0;
  int32_t i = 0;
  while (i < length) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    if (text[i] == ',' || text[i] == ':') {
      ++i;
      continue;
    }
    ++n;
    while (i < length && text[i] != ' ' && text[i] != ',' && text[i] != ':') ++i;
  }
  *count = n;
  return 0;
}

char* VESK_DupFirstListItem(const char* text, int32_t length) {
  if (!text || length <= 0 || length >= INT32_MAX) return nullptr;
  char* copy = static_cast<char*>(VESK_Alloc(length + 1));
  if (!copy) return nullptr;
  int32_t n = 0;
  for (int32_t i = 0; i < length && text[i] != ','; ++i) {
    if (text[i] != ' ') copy[n++] = text[i];
  }
  return copy;
}

int32_t VESK_CopyFirstListItem(const char* text, int32_t length, char* buffer, int32_t bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  char* copy = VESK_DupFirstListItem(text, length);
  if (!copy) return 0;
  size_t n = strlen(copy);
  int32_t ok = 0;
  if (n + 1 <= static_cast<size_t>(bufferSize)) {
    memcpy(buffer, copy, n + 1);
    ok = 1;
  }
  VESK_Free(copy);
  return ok;
}

int32_t VESK_LookupListItem(const VESK_VALUE_NAME* table, uint16_t rowCount, const char* text, int32_t length,
                            int32_t* row, int32_t* value) {
  if (!table || !text || length <= 0 || !row || !value) return VESK_ERROR_PARAMETER;
  char* copy = VESK_DupFirstListItem(text, length);
  if (!copy) return VESK_ERROR_MEMORY;
  *row = -1;
  *value = -1;
  for (uint16_t i = 0; i < rowCount; ++i) {
    if (table[i].name && strcmp(table[i].name, copy) == 0) {
      *row = i;
      *value = table[i].value;
      break;
    }
  }
  VESK_Free(copy);
  return 0;
}

int32_t VESK_LookupValue(const VESK_VALUE_NAME* table, uint16_t rowCount, const char* item, int32_t itemLength,
                         int32_t* value, int16_t* order) {
  if (!value || !order) return VESK_ERROR_PARAMETER;
  if (!table) {
    if (!item || itemLength <= 0) return VESK_ERROR_BUFFER;
    *value = VESK_ParseNumber(item, itemLength);
    *order = -1;
    return 0;
  }
  int32_t row = -1, rowValue = -1;
  int32_t r = VESK_LookupListItem(table, rowCount, item, itemLength, &row, &rowValue);
  if (r < 0) return r;
  *value = row < 0 ? VESK_ROW_NONE : row;
  *order = row < 0 ? -1 : static_cast<int16_t>(rowValue);
  return 0;
}

int32_t VESK_ReadValueList(const char* text, uint32_t length, VESK_VALUE_LIST_REQUEST* request) {
  if (!text || !length || !request || !request->pathFormat) return VESK_ERROR_PARAMETER;
  char paths[3][VESK_PATH_ROOM];
  VESK_QUERY_ITEM items[3] = {};
  for (uint32_t ns = 0; ns < 3; ++ns) {
    const char* args[2] = {VESK_NamespacePrefix(ns), request->elementName};
    int32_t n = VESK_RenderPath(paths[ns], request->pathFormat, args, 2);
    if (n < 0) return VESK_ERROR_BUFFER;
    items[ns].path = paths[ns];
    items[ns].pathLength = static_cast<uint32_t>(n);
  }
  VESK_QUERY_SET* set = nullptr;
  int32_t r = VESK_Query(text, length, items, 3, &set);
  if (r < 0) return r == VESK_ERROR_MEMORY ? r : VESK_ERROR_PARAMETER;

  Collect c{request->table, request->rowCount, 0, nullptr, 0, 0, false};
  if (request->mode == VESK_LIST_MODE_PRESENCE) {
    c.entries = static_cast<VESK_VALUE_LIST_ENTRY*>(VESK_Alloc(sizeof(VESK_VALUE_LIST_ENTRY) * 3));
    if (!c.entries) {
      VESK_DestroyQuerySet(set);
      return VESK_ERROR_MEMORY;
    }
    for (uint16_t ns = 0; ns < 3; ++ns) {
      int32_t s = set->entries[ns].status;
      bool present = s == VESK_QUERY_FOUND || s == VESK_QUERY_NO_TEXT || s == VESK_QUERY_EMPTY_TAG;
      c.entries[ns] = VESK_VALUE_LIST_ENTRY{present ? 2 : 1, ns, -1};
    }
    c.count = 3;
  } else {
    for (uint16_t ns = 0; ns < 3; ++ns) {
      const VESK_QUERY_ENTRY& e = set->entries[ns];
      if (e.status != VESK_QUERY_FOUND) continue;
      c.nameSpace = ns;
      r = VESK_ForEachListItem(text + e.valueOffset, e.valueLength, collectItem, &c);
      if (r < 0) {
        VESK_Free(c.entries);
        VESK_DestroyQuerySet(set);
        return r;
      }
    }
    sortByOrder(c.entries, c.count);
  }
  VESK_DestroyQuerySet(set);
  if (c.count == 0) {
    VESK_Free(c.entries);
    c.entries = nullptr;
  }
  request->results = c.entries;
  request->resultCount = static_cast<uint16_t>(c.count);
  return 0;
}

int32_t VESK_ReadValueLists(const char* text, uint32_t length, VESK_VALUE_LIST_REQUEST* requests, uint32_t count,
                            const char* extra, uint32_t nameSpace) {
  if (!text || !length || !requests || !count || nameSpace >= 3) return VESK_ERROR_PARAMETER;
  auto fail = [&](int32_t code) {
    for (uint32_t i = 0; i < count; ++i) {
      VESK_Free(requests[i].results);
      requests[i].results = nullptr;
    }
    return code;
  };
  for (uint32_t i = 0; i < count; ++i) requests[i].results = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    VESK_VALUE_LIST_REQUEST& q = requests[i];
    if (!q.pathFormat) return fail(VESK_ERROR_PARAMETER);
    if (q.rowCount < 2) return fail(VESK_ERROR_MEMORY);
    q.resultCount = static_cast<uint16_t>(q.rowCount - 1);
    q.results = static_cast<VESK_VALUE_LIST_ENTRY*>(
        VESK_Alloc(static_cast<int32_t>(sizeof(VESK_VALUE_LIST_ENTRY) * q.resultCount)));
    if (!q.results) return fail(VESK_ERROR_MEMORY);
  }
  for (uint32_t i = 0; i < count; ++i) {
    VESK_VALUE_LIST_REQUEST& q = requests[i];
    char path[VESK_PATH_ROOM];
    const char* args[3] = {VESK_NamespacePrefix(nameSpace), q.elementName, extra};
    int32_t n = VESK_RenderPath(path, q.pathFormat, args, 3);
    if (n < 0) return fail(VESK_ERROR_BUFFER);
    VESK_QUERY_ITEM item = {path, static_cast<uint32_t>(n), nullptr, 0};
    VESK_QUERY_SET* set = nullptr;
    int32_t r = VESK_Query(text, length, &item, 1, &set);
    if (r < 0) return fail(r == VESK_ERROR_MEMORY ? r : VESK_ERROR_PARAMETER);
    Collect c{q.table, q.rowCount, static_cast<uint16_t>(nameSpace), q.results, 0, q.resultCount, true};
    if (set->entries[0].status == VESK_QUERY_FOUND) {
      r = VESK_ForEachListItem(text + set->entries[0].valueOffset, set->entries[0].valueLength, collectItem, &c);
    }
    VESK_DestroyQuerySet(set);
    if (r < 0) return fail(r);
    for (uint32_t k = c.count; k < q.resultCount; ++k) {
      q.results[k] = VESK_VALUE_LIST_ENTRY{q.table ? VESK_ROW_NONE : 0, static_cast<uint16_t>(nameSpace), -1};
    }
    if (q.resultCount > 1) sortSlots(q.results, q.resultCount);
  }
  return 0;
}
