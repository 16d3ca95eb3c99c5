/*
 * Collects query paths, runs them as one scan and judges the answer's operation and result words.
 * Paths are added first and copied; run passes them to VESK_Query in the same order, so the index
 * add returned is also the entry number in the finished set. checkResult needs addCheck and a
 * successful run before it, because it reaches its entries through the indices addCheck stored.
 */
#include "printkit/vesk/VeskListRead.h"

#include <cstring>

#include "printkit/vesk/VeskTables.h"

namespace {

#define PARAM_SET(service) "cmd/oxel:contents/oxel:param_set servicetype=\"" service "\""
// The order matters: checkResult reads index 0 as the operation and 1 to 4 as the result of each
// service.
const char* const kCheckPaths[5] = {"cmd/oxel:contents/oxel:operation", PARAM_SET("print") "/oxel:response",
                                    PARAM_SET("device") "/oxel:response", PARAM_SET("scan") "/oxel:response",
                                    PARAM_SET("eis") "/oxel:response"};
#undef PARAM_SET

}  // namespace

vesk::Batch::~Batch() {
  for (uint32_t i = 0; i < count_; ++i) VESK_Free(paths_[i]);
}

int32_t vesk::Batch::add(const char* path, uint32_t length) {
  for (uint32_t i = 0; i < count_; ++i) {
    if (lengths_[i] == length && memcmp(paths_[i], path, length) == 0) return static_cast<int32_t>(i);
  }
  if (count_ == capacity_) {
    // Room grows 0, 16, 32, 64; capacity_ changes only once both arrays have grown.
    uint32_t next = capacity_ ? capacity_ * 2 : 16;
    if (!paths_.resize(capacity_, next) || !lengths_.resize(capacity_, next)) return VESK_ERROR_MEMORY;
    capacity_ = next;
  }
  char* copy = static_cast<char*>(VESK_Alloc(static_cast<int32_t>(length + 1)));
  if (!copy) return VESK_ERROR_MEMORY;
  memcpy(copy, path, length);
  paths_[count_] = copy;
  lengths_[count_] = length;
  return static_cast<int32_t>(count_++);
}

int32_t vesk::Batch::add(const char* path) { return add(path, static_cast<uint32_t>(strlen(path))); }

void vesk::Batch::addCheck() {
  for (int i = 0; i < 5; ++i) check_[i] = add(kCheckPaths[i]);
}

int32_t vesk::Batch::run(const char* text, uint32_t length) {
  text_ = text;
  if (!count_) return VESK_ERROR_PARAMETER;
  Block<VESK_QUERY_ITEM> items(VESK_Alloc(static_cast<int32_t>(sizeof(VESK_QUERY_ITEM) * count_)));
  if (!items) return VESK_ERROR_MEMORY;
  for (uint32_t i = 0; i < count_; ++i) items[i] = VESK_QUERY_ITEM{paths_[i], lengths_[i], nullptr, 0};
  return VESK_Query(text, length, items.get(), count_, set_.out());
}

int32_t vesk::Batch::checkResult(uint32_t expectedRow) const {
  // A path that addCheck could not store shows up only here, as its -1 index.
  for (int32_t i : check_) {
    if (i < 0) return VESK_ERROR_MEMORY;
  }
  const VESK_QUERY_ENTRY& op = entry(check_[0]);
  int32_t row = -2;
  if (op.status == VESK_QUERY_FOUND) {
    FoundText word(text_, op.valueOffset, op.valueLength);
    if (!word.ok()) return VESK_ERROR_MEMORY;
    row = VESK_FindRow(VESK_TABLE_OPERATION, VESK_ROWS_OPERATION, word.data(), word.size());
  }
  if (row < 0 || static_cast<uint32_t>(row) != expectedRow) return VESK_ERROR_OPERATION;
  // The first service with a response decides alone: result row 1 gives 0, another row is a
  // failure, and later services are not looked at.
  for (int i = 1; i <= 4; ++i) {
    const VESK_QUERY_ENTRY& e = entry(check_[i]);
    if (e.status != VESK_QUERY_FOUND) continue;
    FoundText word(text_, e.valueOffset, e.valueLength);
    if (!word.ok()) return VESK_ERROR_MEMORY;
    return VESK_FindRow(VESK_TABLE_RESULT, VESK_ROWS_RESULT, word.data(), word.size()) == 1 ? 0 : VESK_ERROR_RESULT;
  }
  return VESK_ERROR_RESULT;
}
