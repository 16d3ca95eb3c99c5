#pragma once
// The response readers' means of reading an answer in one scan: a batch
// gathers the paths of every list a reader needs, runs them together, and
// each list then takes its entries. The holders release their result arrays
// on every path out of a reader.

#include "printkit/vesk/VeskHolders.h"
#include "printkit/vesk/VeskQuery.h"
#include "printkit/vesk/VeskResponse.h"
#include "printkit/vesk/VeskText.h"
#include "printkit/vesk/VeskValueList.h"

namespace vesk {

class Batch {
 public:
  Batch() = default;
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch();

  // Adds a path (copied); answers its entry, or -1 when memory fails. The
  // same path added twice has one entry, so it reads as it would alone.
  int32_t add(const char* path, uint32_t length);
  int32_t add(const char* path);
  // The paths of the check of an answer's operation and result.
  void addCheck();
  // One scan of every path added: 0, or the failure of VESK_Query (-2 for a
  // response the scan refuses).
  int32_t run(const char* text, uint32_t length);
  // After run: VESK_CheckResponseResult's answer from the paths of addCheck.
  int32_t checkResult(uint32_t expectedRow) const;

  const char* text() const { return text_; }
  const VESK_QUERY_ENTRY& entry(int32_t i) const { return set_->entries[i]; }

 private:
  Block<char*> paths_;
  Block<uint32_t> lengths_;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  QuerySet set_;
  const char* text_ = nullptr;
  int32_t check_[5] = {-1, -1, -1, -1, -1};
};

// One value list (three namespaces), read alone or as part of a batch. A
// failure met while queueing is kept and answered by take, in the order the
// reader takes its lists; a list never queued answers -2.
struct List {
  VESK_VALUE_LIST_REQUEST req{};
  int32_t index[3] = {-1, -1, -1};
  int32_t pending = VESK_ERROR_PARAMETER;
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  ~List() { VESK_Free(req.results); }

  void queue(Batch& b, const char* format, const char* element, int32_t mode, const VESK_VALUE_NAME* table,
             uint16_t rows) {
    VESK_Free(req.results);
    req = VESK_PrintRequest(format, element, mode, table, rows);
    ListPaths paths;
    pending = renderListPaths(req, paths);
    for (uint32_t ns = 0; ns < 3 && pending == 0; ++ns) {
      index[ns] = b.add(paths.text[ns], paths.length[ns]);
      if (index[ns] < 0) pending = index[ns];
    }
  }
  int32_t take(const Batch& b) {
    if (pending < 0) return pending;
    const VESK_QUERY_ENTRY* entries[3];
    for (uint32_t ns = 0; ns < 3; ++ns) entries[ns] = &b.entry(index[ns]);
    return fillValueList(b.text(), entries, &req);
  }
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

// Elements of one namespace in fixed slots (VESK_ReadValueLists), alone or
// as part of a batch.
template <uint32_t N>
struct Slots {
  VESK_VALUE_LIST_REQUEST req[N]{};
  int32_t index[N]{};
  uint32_t nameSpace = 0;
  int32_t pending = VESK_ERROR_PARAMETER;
  Slots() = default;
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  ~Slots() { VESK_ReleaseValueListRequests(N, req); }

  void set(uint32_t i, const char* format, const char* element, const VESK_VALUE_NAME* table, uint16_t rows) {
    req[i] = VESK_PrintRequest(format, element, VESK_LIST_MODE_VALUES, table, rows);
  }
  void queue(Batch& b, const char* extra, uint32_t ns) {
    nameSpace = ns;
    pending = ns < 3 ? 0 : VESK_ERROR_PARAMETER;
    for (uint32_t i = 0; i < N && pending == 0; ++i) pending = prepareSlots(&req[i]);
    for (uint32_t i = 0; i < N && pending == 0; ++i) {
      char path[VESK_PATH_ROOM];
      uint32_t n = 0;
      pending = renderSlotPath(req[i], extra, ns, path, &n);
      if (pending == 0) index[i] = b.add(path, n);
      if (pending == 0 && index[i] < 0) pending = index[i];
    }
  }
  int32_t take(const Batch& b) {
    HeldResults held(req, N);
    int32_t r = pending;
    for (uint32_t i = 0; i < N && r == 0; ++i) r = fillSlots(b.text(), b.entry(index[i]), &req[i], nameSpace);
    if (r == 0) held.release();
    return r;
  }
  int32_t read(const char* text, uint32_t length, const char* extra, uint32_t ns) {
    return VESK_ReadValueLists(text, length, req, N, extra, ns);
  }
};

}  // namespace vesk
