/*
 * Answers single questions about a printer response or a device id. The response functions queue
 * their paths on a vesk::Batch, run it once over the text, and only then read entries or the
 * result check, so everything must be added before the run. Found words become table rows through
 * VESK_FindRow. The capability functions release the value list they read before returning,
 * leaving the caller just a number. The device id functions need no batch: one cuts out the
 * command-set field, another searches it, and the last joins the two.
 */
#include "printkit/vesk/VeskResponse.h"

#include <cstring>

#include "printkit/vesk/VeskHolders.h"
#include "printkit/vesk/VeskListRead.h"
#include "printkit/vesk/VeskQuery.h"
#include "printkit/vesk/VeskTables.h"
#include "printkit/vesk/VeskText.h"
#include "printkit/vesk/VeskValueList.h"

namespace {

// Works by joining adjacent string literals, so the argument must be a literal itself.
#define PARAM_SET(service) "cmd/oxel:contents/oxel:param_set servicetype=\"" service "\""
const char kOperationPath[] = "cmd/oxel:contents/oxel:operation";
const char* const kServiceSets[4] = {PARAM_SET("print"), PARAM_SET("device"), PARAM_SET("scan"), PARAM_SET("eis")};
#undef PARAM_SET
// Runs parallel to kServiceSets: the index of the set found picks the row, and "eis" gives 10, not
// 3. Keep both arrays in the same order.
const uint16_t kServiceRows[4] = {0, 1, 2, 10};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Comparing lengths first keeps "print" from matching "printer" and keeps memcmp inside the name.
// Rows without a name are skipped, and the first of two equal names wins.
int32_t VESK_FindRow(const VESK_VALUE_NAME* table, uint16_t rowCount, const char* text, uint32_t length) {
  if (!table || !text) return -1;
  for (uint16_t i = 0; i < rowCount; ++i) {
    const char* name = table[i].name;
    if (name && strlen(name) == length && memcmp(name, text, length) == 0) return i;
  }
  return -1;
}

VESK_VALUE_LIST_REQUEST VESK_PrintRequest(const char* pathFormat, const char* element, int32_t mode,
                                          const VESK_VALUE_NAME* table, uint16_t rowCount) {
  // Value initialisation leaves the fields not assigned below, such as results and resultCount, at
  // zero.
  VESK_VALUE_LIST_REQUEST r{};
  r.pathFormat = pathFormat;
  r.elementName = element;
  r.mode = mode;
  r.table = table;
  r.rowCount = rowCount;
  return r;
}

int32_t VESK_CheckResponseResult(const char* text, uint32_t length, uint32_t expectedRow) {
  if (!text || !length || expectedRow == 0 || expectedRow > 30) return VESK_ERROR_PARAMETER;
  vesk::Batch batch;
  batch.addCheck();
  int32_t r = batch.run(text, length);
  if (r < 0) return r;
  return batch.checkResult(expectedRow);
}

// Both outputs are reset before the arguments are checked, so an early failure leaves
// VESK_ROW_NONE in them. Once the word is recognised its row is stored, and it stays stored when
// the call then fails because the row is a command or no service set was found.
int32_t VESK_ParseResponseOperation(const char* text, uint32_t length, uint16_t* operation, uint16_t* service) {
  if (operation) *operation = VESK_ROW_NONE;
  if (service) *service = VESK_ROW_NONE;
  if (!text || !length || !operation || !service) return VESK_ERROR_PARAMETER;
  vesk::Batch batch;
  int32_t op = batch.add(kOperationPath);
  int32_t sets[4];
  for (int i = 0; i < 4; ++i) sets[i] = batch.add(kServiceSets[i]);
  int32_t r = batch.run(text, length);
  if (r < 0) return r;
  const VESK_QUERY_ENTRY& e = batch.entry(op);
  if (e.status != VESK_QUERY_FOUND) return VESK_ERROR_NO_OPERATION;
  vesk::FoundText word(text, e.valueOffset, e.valueLength);
  if (!word.ok()) return VESK_ERROR_MEMORY;
  int32_t row = VESK_FindRow(VESK_TABLE_OPERATION, VESK_ROWS_OPERATION, word.data(), word.size());
  if (row < 0) return VESK_ERROR_OPERATION;
  *operation = static_cast<uint16_t>(row);
  // Answers have even rows, such as 2 for GetCapability and 14 for GetStatus, so an odd row is
  // refused.
  if (row % 2 == 1) return VESK_ERROR_PARAMETER;  // a command, not its answer
  for (int i = 0; i < 4; ++i) {
    int32_t s = batch.entry(sets[i]).status;
    // The presence of the set is what counts, so one without text, or an empty tag, names the
    // service as well.
    if (s == VESK_QUERY_FOUND || s == VESK_QUERY_NO_TEXT || s == VESK_QUERY_EMPTY_TAG) {
      *service = kServiceRows[i];
      return 0;
    }
  }
  return VESK_ERROR_PARAMETER;
}

// Answers 2 when the list holds the value, 1 when it has entries but not this one, and
// VESK_ROW_NONE when it is empty: with 3, 5 and 8 listed, 5 gives 2 and 4 gives 1. Negative
// results are errors. A rowBound of zero or less switches the range test off.
int32_t VESK_CheckCapabilityValue(const char* text, uint32_t length, int32_t value, VESK_VALUE_LIST_REQUEST* request,
                                  int32_t rowBound) {
  if (request) {
    request->results = nullptr;
    request->resultCount = 0;
  }
  if (rowBound > 0 && value >= rowBound) return VESK_ERROR_PARAMETER;
  if (!text || !length || !request) return VESK_ERROR_PARAMETER;
  vesk::Batch batch;
  batch.addCheck();
  vesk::ListPaths paths;
  int32_t listed[3] = {-1, -1, -1};
  // A failure to build or add the paths is held back in pending, so that a bad response result is
  // reported ahead of it.
  int32_t pending = vesk::renderListPaths(*request, paths);
  for (uint32_t ns = 0; ns < 3 && pending == 0; ++ns) {
    listed[ns] = batch.add(paths.text[ns], paths.length[ns]);
    if (listed[ns] < 0) pending = listed[ns];
  }
  int32_t r = batch.run(text, length);
  if (r < 0) return r;
  r = batch.checkResult(VESK_ROW_GETCAPABILITY_RESPONSE);
  if (r < 0) return r;
  // Must come before the entries are fetched, because a path that was not added still has index
  // -1.
  if (pending < 0) return pending;
  const VESK_QUERY_ENTRY* entries[3] = {&batch.entry(listed[0]), &batch.entry(listed[1]), &batch.entry(listed[2])};
  r = vesk::fillValueList(text, entries, request);
  if (r < 0) return r;
  int32_t answer = VESK_ROW_NONE;
  if (request->resultCount) {
    answer = 1;
    for (uint16_t i = 0; i < request->resultCount; ++i) {
      if (request->results[i].value == value) answer = 2;
    }
  }
  VESK_ReleaseValueListRequests(1, request);
  return answer;
}

// Answers the position of the first match in the list, not its table row. Failure and absence both
// give -1.
int32_t VESK_FindCapabilityValue(const char* text, uint32_t length, int32_t value, VESK_VALUE_LIST_REQUEST* request) {
  if (request) {
    request->results = nullptr;
    request->resultCount = 0;
  }
  if (!text || !length || !request) return -1;
  if (VESK_ReadValueList(text, length, request) < 0) return -1;
  int32_t position = -1;
  for (uint16_t i = 0; i < request->resultCount && position < 0; ++i) {
    if (request->results[i].value == value) position = i;
  }
  VESK_ReleaseValueListRequests(1, request);
  return position;
}

void VESK_ReleaseValueListRequests(uint32_t count, VESK_VALUE_LIST_REQUEST* requests) {
  for (uint32_t i = 0; requests && i < count; ++i) {
    VESK_Free(requests[i].results);
    requests[i].results = nullptr;
    requests[i].reserved = 0;
  }
}

// The result points into deviceId and is not terminated; fieldLength gives its end. In
// "MFG:X;CMD:AB,CD;" the field starts at offset 10 and has length 5. Without a closing semicolon
// the answer is null and the length 0.
const char* VESK_GetDeviceIdCommandSet(const char* deviceId, int32_t length, int32_t* fieldLength) {
  if (fieldLength) *fieldLength = 0;
  if (!deviceId || length <= 0 || !fieldLength) return nullptr;
  const char* cmd = VESK_MemFind(deviceId, length, "CMD:", 4);
  if (!cmd) return nullptr;
  const char* start = cmd + 4;
  int32_t rest = length - static_cast<int32_t>(start - deviceId);
  const char* semi = rest > 0 ? static_cast<const char*>(memchr(start, ';', static_cast<size_t>(rest))) : nullptr;
  if (!semi) return nullptr;
  *fieldLength = static_cast<int32_t>(semi - start);
  return start;
}

int32_t VESK_FindCommandSet(const char* text, int32_t length) {
  // INT32_MAX is refused because length + 1 below would overflow.
  if (!text || length <= 0 || length >= INT32_MAX) return -1;
  vesk::Block<char> packed(VESK_Alloc(length + 1));
  if (!packed) return -1;
  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    // Blanks are dropped before the search, so "A B;" is compared as "AB;" and spacing in the
    // device id does not matter.
    if (!isBlank(text[i])) packed[n++] = text[i];
  }
  int32_t found = -1;
  // Table order sets the priority: the lowest row whose name occurs anywhere in the packed text
  // wins.
  for (uint16_t row = 0; row < VESK_ROWS_COMMAND_SET && found < 0; ++row) {
    const char* entry = VESK_TABLE_COMMAND_SET[row].name;
    if (VESK_MemFind(packed.get(), n, entry, static_cast<int32_t>(strlen(entry)))) found = row;
  }
  return found;
}

int32_t VESK_IsCommandSetSupported(const char* deviceId, int32_t length) {
  int32_t fieldLength = 0;
  const char* field = VESK_GetDeviceIdCommandSet(deviceId, length, &fieldLength);
  if (!field) return 1;
  // The extra byte is the closing semicolon, which the field search has already found inside the
  // buffer, so a table name may match up to and including it.
  return VESK_FindCommandSet(field, fieldLength + 1) >= 0 ? 2 : 1;
}
