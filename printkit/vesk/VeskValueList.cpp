#include "printkit/vesk/VeskValueList.h"

#include <algorithm>
#include <cstring>

#include "printkit/vesk/VeskHolders.h"
#include "printkit/vesk/VeskQuery.h"
#include "printkit/vesk/VeskResponse.h"
#include "printkit/vesk/VeskText.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Fenwick tree over n counters (c[1..n]).
struct Counts {
  uint32_t* c;
  uint32_t n;
  void add(uint32_t i, int32_t d) {
    for (++i; i <= n; i += i & (0u - i)) c[i] = static_cast<uint32_t>(static_cast<int32_t>(c[i]) + d);
  }
  void fillOnes(uint32_t count) {
    n = count;
    for (uint32_t i = 1; i <= n; ++i) c[i] = i & (0u - i);
  }
  uint32_t before(uint32_t i) const {  // the counters 0 to i-1
    uint32_t s = 0;
    for (; i; i -= i & (0u - i)) s += c[i];
    return s;
  }
  // The index of the k-th counter that is 1 (k from 0), every counter 0 or 1.
  uint32_t nth(uint32_t k) const {
    uint32_t pos = 0, step = 1;
    while (step * 2 <= n) step *= 2;
    for (; step; step /= 2) {
      if (pos + step <= n && c[pos + step] <= k) {
        pos += step;
        k -= c[pos];
      }
    }
    return pos;
  }
};

// Orders entries by key with the placement of an exchange sort: for each
// position from the first, every later entry with a smaller key is swapped
// into it. That exchange is not stable, and callers see where equal keys end
// up (the namespace of a word, rows sharing an order value), so its order is
// kept, in n log n instead of its n^2 steps: the entries of one key leave the
// exchange in the order of a queue that takes them in list order and turns by
// one (front to back) at every entry with a smaller key. The turns between
// two entries come from counting the smaller keys before each, and the queue
// is rebuilt from the points where its entries went in.
template <typename Key>
int32_t exchangeSort(VESK_VALUE_LIST_ENTRY* e, uint32_t n, Key key) {
  bool sorted = true;
  for (uint32_t i = 1; i < n && sorted; ++i) sorted = key(e[i - 1]) <= key(e[i]);
  if (sorted) return 0;  // nothing would be swapped
  vesk::Block<uint32_t> held(VESK_Alloc(static_cast<int32_t>(sizeof(uint32_t) * (4ull * n + 2))));
  vesk::Block<VESK_VALUE_LIST_ENTRY> out(VESK_Alloc(static_cast<int32_t>(sizeof(VESK_VALUE_LIST_ENTRY) * n)));
  if (!held || !out) return VESK_ERROR_MEMORY;
  uint32_t* block = held.get();
  uint32_t* byKey = block;           // positions by key, then by position
  uint32_t* at = block + n;          // per entry of a key: insertion point, then slot
  Counts smaller{block + 2 * n, n};  // the positions of the smaller keys
  Counts free{block + 3 * n + 1, 0};
  for (uint32_t i = 0; i < n; ++i) byKey[i] = i;
  std::sort(byKey, byKey + n, [&](uint32_t a, uint32_t b) {
    return key(e[a]) < key(e[b]) || (key(e[a]) == key(e[b]) && a < b);
  });
  for (uint32_t g = 0; g < n;) {
    uint32_t end = g;
    while (end < n && key(e[byKey[end]]) == key(e[byKey[g]])) ++end;
    const uint32_t m = end - g;
    // The queue as a ring with a front: a turn moves the front on, a newcomer
    // goes in just before the front.
    uint32_t front = 0, size = 0, seen = 0;
    for (uint32_t j = 0; j < m; ++j) {
      uint32_t before = smaller.before(byKey[g + j]);
      if (size) front = (front + (before - seen)) % size;
      seen = before;
      at[j] = front;
      if (size) ++front;
      ++size;
    }
    front = (front + (smaller.before(n) - seen)) % size;
    // Insertions at known points, placed from the last: each takes the free
    // slot with its point's rank.
    free.fillOnes(m);
    for (uint32_t j = m; j-- > 0;) {
      uint32_t slot = free.nth(at[j]);
      free.add(slot, -1);
      at[j] = slot;
    }
    for (uint32_t j = 0; j < m; ++j) out[g + (at[j] + m - front) % m] = e[byKey[g + j]];
    for (uint32_t j = 0; j < m; ++j) smaller.add(byKey[g + j], 1);
    g = end;
  }
  memcpy(e, out.get(), sizeof(VESK_VALUE_LIST_ENTRY) * n);
  return 0;
}

// Value lists: entries ascending by order.
int32_t byOrder(const VESK_VALUE_LIST_ENTRY& e) { return e.order; }
// Slots: entries with an order first, ascending; unordered and unfilled slots last.
int32_t slotOrder(const VESK_VALUE_LIST_ENTRY& e) { return e.order >= 0 ? e.order : 0x10000; }

struct Collect {
  const VESK_VALUE_NAME* table;
  uint16_t rowCount;
  uint16_t nameSpace;
  VESK_VALUE_LIST_ENTRY* entries;
  uint32_t count;
  uint32_t capacity;
  bool slots;  // fixed slots: unknown words keep their place, overflow fails
  // A list's own entries, regrown as it fills (slots fill the request's).
  vesk::Block<VESK_VALUE_LIST_ENTRY> grown{};
};

// An item of a list as a row of the table, or as a number without one.
int32_t lookupItem(const Collect& c, const char* item, uint32_t length, int32_t* value, int16_t* order) {
  if (!c.table) return VESK_LookupValue(nullptr, 0, item, static_cast<int32_t>(length), value, order);
  int32_t row = VESK_FindRow(c.table, c.rowCount, item, length);
  *value = row < 0 ? VESK_ROW_NONE : row;
  *order = row < 0 ? -1 : c.table[row].value;
  return 0;
}

int32_t collectItem(void* context, const char* item, uint32_t length) {
  auto* c = static_cast<Collect*>(context);
  // A full set of slots refuses the next item before reading it.
  if (c->slots && c->count >= c->capacity) return VESK_ERROR_PARAMETER;
  int32_t value = 0;
  int16_t order = -1;
  int32_t r = lookupItem(*c, item, length, &value, &order);
  if (r < 0) return r;
  if (c->table && value == VESK_ROW_NONE && !c->slots) return 0;
  if (c->count >= c->capacity) {
    // A result count is 16-bit: a longer list cannot be handed out.
    if (c->capacity >= 0xFFFF) return VESK_ERROR_LIST;
    uint32_t next = c->capacity ? c->capacity * 2 : 8;
    if (next > 0xFFFF) next = 0xFFFF;
    if (!c->grown.resize(c->capacity, next)) return VESK_ERROR_MEMORY;
    c->entries = c->grown.get();
    c->capacity = next;
  }
  c->entries[c->count++] = VESK_VALUE_LIST_ENTRY{value, c->nameSpace, order};
  return 0;
}

// The items of one found text, references resolved first.
int32_t collectFound(const char* text, const VESK_QUERY_ENTRY& e, Collect& c) {
  vesk::FoundText found(text, e.valueOffset, e.valueLength);
  if (!found.ok()) return VESK_ERROR_MEMORY;
  return VESK_ForEachListItem(found.data(), found.size(), collectItem, &c);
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
  uint64_t value = 0;
  bool digits = false;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    digits = true;
    if (value <= 0xFFFFFFFFull) value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    ++i;
  }
  while (i < length && isSpace(text[i])) ++i;
  // "1e9" or "12px" is not a number the printer gave.
  if (!digits || i < length) return VESK_NO_NUMBER;
  // A value outside the signed range is refused rather than wrapped, so it
  // can never come back as the "not set" marker -1.
  if (negative) return value >= 2147483648ull ? VESK_NO_NUMBER : -static_cast<int32_t>(value);
  return value > 2147483647ull ? VESK_NO_NUMBER : static_cast<int32_t>(value);
}

int32_t VESK_CountListItems(const char* text, int32_t length, int32_t* count) {
  if (count) *count = 0;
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
  buffer[0] = '\0';
  vesk::Block<char> copy(VESK_DupFirstListItem(text, length));
  if (!copy) return 0;
  size_t n = strlen(copy.get());
  if (n + 1 > static_cast<size_t>(bufferSize)) return 0;
  memcpy(buffer, copy.get(), n + 1);
  return 1;
}

int32_t VESK_LookupListItem(const VESK_VALUE_NAME* table, uint16_t rowCount, const char* text, int32_t length,
                            int32_t* row, int32_t* value) {
  if (row) *row = -1;
  if (value) *value = -1;
  if (!table || !text || length <= 0 || !row || !value) return VESK_ERROR_PARAMETER;
  vesk::Block<char> copy(VESK_DupFirstListItem(text, length));
  if (!copy) return VESK_ERROR_MEMORY;
  for (uint16_t i = 0; i < rowCount; ++i) {
    if (table[i].name && strcmp(table[i].name, copy.get()) == 0) {
      *row = i;
      *value = table[i].value;
      break;
    }
  }
  return 0;
}

int32_t VESK_LookupValue(const VESK_VALUE_NAME* table, uint16_t rowCount, const char* item, int32_t itemLength,
                         int32_t* value, int16_t* order) {
  if (!value || !order) return VESK_ERROR_PARAMETER;
  *value = table ? VESK_ROW_NONE : VESK_NO_NUMBER;
  *order = -1;
  if (!table) {
    if (!item || itemLength <= 0) return VESK_ERROR_BUFFER;
    *value = VESK_ParseNumber(item, itemLength);
    return *value == VESK_NO_NUMBER ? VESK_ERROR_LIST : 0;
  }
  int32_t row = -1, rowValue = -1;
  int32_t r = VESK_LookupListItem(table, rowCount, item, itemLength, &row, &rowValue);
  if (r < 0) return r;
  *value = row < 0 ? VESK_ROW_NONE : row;
  *order = row < 0 ? -1 : static_cast<int16_t>(rowValue);
  return 0;
}

int32_t vesk::renderListPaths(const VESK_VALUE_LIST_REQUEST& request, ListPaths& paths) {
  if (!request.pathFormat) return VESK_ERROR_PARAMETER;
  for (uint32_t ns = 0; ns < 3; ++ns) {
    const char* args[2] = {VESK_NamespacePrefix(ns), request.elementName};
    int32_t n = VESK_RenderPath(paths.text[ns], request.pathFormat, args, 2);
    if (n < 0) return VESK_ERROR_BUFFER;
    paths.length[ns] = static_cast<uint32_t>(n);
  }
  return 0;
}

int32_t vesk::fillValueList(const char* text, const VESK_QUERY_ENTRY* const entries[3],
                            VESK_VALUE_LIST_REQUEST* request) {
  Collect c{request->table, request->rowCount, 0, nullptr, 0, 0, false};
  if (request->mode == VESK_LIST_MODE_PRESENCE) {
    if (!c.grown.resize(0, 3)) return VESK_ERROR_MEMORY;
    c.entries = c.grown.get();
    for (uint16_t ns = 0; ns < 3; ++ns) {
      int32_t s = entries[ns]->status;
      bool present = s == VESK_QUERY_FOUND || s == VESK_QUERY_NO_TEXT || s == VESK_QUERY_EMPTY_TAG;
      c.entries[ns] = VESK_VALUE_LIST_ENTRY{present ? 2 : 1, ns, -1};
    }
    c.count = 3;
  } else {
    for (uint16_t ns = 0; ns < 3; ++ns) {
      const VESK_QUERY_ENTRY& e = *entries[ns];
      if (e.status != VESK_QUERY_FOUND) continue;
      c.nameSpace = ns;
      int32_t r = collectFound(text, e, c);
      if (r < 0) return r;
    }
    int32_t r = exchangeSort(c.entries, c.count, byOrder);
    if (r < 0) return r;
  }
  request->results = c.count ? c.grown.release() : nullptr;
  request->resultCount = static_cast<uint16_t>(c.count);
  return 0;
}

int32_t VESK_ReadValueList(const char* text, uint32_t length, VESK_VALUE_LIST_REQUEST* request) {
  if (!text || !length || !request || !request->pathFormat) return VESK_ERROR_PARAMETER;
  vesk::ListPaths paths;
  int32_t r = vesk::renderListPaths(*request, paths);
  if (r < 0) return r;
  VESK_QUERY_ITEM items[3];
  for (uint32_t ns = 0; ns < 3; ++ns) items[ns] = VESK_QUERY_ITEM{paths.text[ns], paths.length[ns], nullptr, 0};
  vesk::QuerySet set;
  r = VESK_Query(text, length, items, 3, set.out());
  if (r < 0) return r == VESK_ERROR_MEMORY ? r : VESK_ERROR_PARAMETER;
  const VESK_QUERY_ENTRY* entries[3] = {&set->entries[0], &set->entries[1], &set->entries[2]};
  return vesk::fillValueList(text, entries, request);
}

int32_t vesk::prepareSlots(VESK_VALUE_LIST_REQUEST* q) {
  q->results = nullptr;
  if (!q->pathFormat) return VESK_ERROR_PARAMETER;
  if (q->rowCount < 2) return VESK_ERROR_MEMORY;
  q->resultCount = static_cast<uint16_t>(q->rowCount - 1);
  q->results = static_cast<VESK_VALUE_LIST_ENTRY*>(
      VESK_Alloc(static_cast<int32_t>(sizeof(VESK_VALUE_LIST_ENTRY) * q->resultCount)));
  return q->results ? 0 : VESK_ERROR_MEMORY;
}

int32_t vesk::renderSlotPath(const VESK_VALUE_LIST_REQUEST& q, const char* extra, uint32_t nameSpace,
                             char (&path)[VESK_PATH_ROOM], uint32_t* length) {
  const char* args[3] = {VESK_NamespacePrefix(nameSpace), q.elementName, extra};
  int32_t n = VESK_RenderPath(path, q.pathFormat, args, 3);
  if (n < 0) return VESK_ERROR_BUFFER;
  *length = static_cast<uint32_t>(n);
  return 0;
}

int32_t vesk::fillSlots(const char* text, const VESK_QUERY_ENTRY& entry, VESK_VALUE_LIST_REQUEST* q,
                        uint32_t nameSpace) {
  Collect c{q->table, q->rowCount, static_cast<uint16_t>(nameSpace), q->results, 0, q->resultCount, true};
  if (entry.status == VESK_QUERY_FOUND) {
    int32_t r = collectFound(text, entry, c);
    if (r < 0) return r;
  }
  for (uint32_t k = c.count; k < q->resultCount; ++k) {
    q->results[k] = VESK_VALUE_LIST_ENTRY{q->table ? VESK_ROW_NONE : 0, static_cast<uint16_t>(nameSpace), -1};
  }
  return q->resultCount > 1 ? exchangeSort(q->results, q->resultCount, slotOrder) : 0;
}

int32_t VESK_ReadValueLists(const char* text, uint32_t length, VESK_VALUE_LIST_REQUEST* requests, uint32_t count,
                            const char* extra, uint32_t nameSpace) {
  for (uint32_t i = 0; requests && i < count; ++i) requests[i].results = nullptr;
  if (!text || !length || !requests || !count || nameSpace >= 3) return VESK_ERROR_PARAMETER;
  vesk::HeldResults held(requests, count);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t r = vesk::prepareSlots(&requests[i]);
    if (r < 0) return r;
  }
  for (uint32_t i = 0; i < count; ++i) {
    VESK_VALUE_LIST_REQUEST& q = requests[i];
    char path[VESK_PATH_ROOM];
    uint32_t n = 0;
    int32_t r = vesk::renderSlotPath(q, extra, nameSpace, path, &n);
    if (r < 0) return r;
    VESK_QUERY_ITEM item = {path, n, nullptr, 0};
    vesk::QuerySet set;
    r = VESK_Query(text, length, &item, 1, set.out());
    if (r < 0) return r == VESK_ERROR_MEMORY ? r : VESK_ERROR_PARAMETER;
    r = vesk::fillSlots(text, set->entries[0], &q, nameSpace);
    if (r < 0) return r;
  }
  held.release();
  return 0;
}
