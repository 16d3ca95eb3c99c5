#include "printkit/vesk/VeskResponse.h"

#include <cstring>

#include "printkit/vesk/VeskQuery.h"
#include "printkit/vesk/VeskTables.h"
#include "printkit/vesk/VeskText.h"
#include "printkit/vesk/VeskValueList.h"

namespace {

#define PARAM_SET(service) "cmd/oxel:contents/oxel:param_set servicetype=\"" service "\""
const char kOperationPath[] = "cmd/oxel:contents/oxel:operation";
const char* const kServiceSets[4] = {PARAM_SET("print"), PARAM_SET("device"), PARAM_SET("scan"), PARAM_SET("eis")};
const char* const kServiceAnswers[4] = {PARAM_SET("print") "/oxel:response", PARAM_SET("device") "/oxel:response",
                                        PARAM_SET("scan") "/oxel:response", PARAM_SET("eis") "/oxel:response"};
const uint16_t kServiceRows[4] = {0, 1, 2, 10};

VESK_QUERY_ITEM item(const char* path) { return VESK_QUERY_ITEM{path, static_cast<uint32_t>(strlen(path)), nullptr, 0}; }

int32_t operationRow(const VESK_QUERY_SET* set, const char* text) {
  const VESK_QUERY_ENTRY& e = set->entries[0];
  if (e.status != VESK_QUERY_FOUND) return -2;
  return VESK_FindRow(VESK_TABLE_OPERATION, VESK_ROWS_OPERATION, text + e.valueOffset, e.valueLength);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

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
  VESK_QUERY_ITEM items[5] = {item(kOperationPath), item(kServiceAnswers[0]), item(kServiceAnswers[1]),
                              item(kServiceAnswers[2]), item(kServiceAnswers[3])};
  VESK_QUERY_SET* set = nullptr;
  int32_t r = VESK_Query(text, length, items, 5, &set);
  if (r < 0) return r;
  int32_t row = operationRow(set, text);
  if (row < 0 || static_cast<uint32_t>(row) != expectedRow) {
    VESK_DestroyQuerySet(set);
    return VESK_ERROR_OPERATION;
  }
  int32_t result = VESK_ERROR_RESULT;
  for (int i = 1; i <= 4; ++i) {
    const VESK_QUERY_ENTRY& e = set->entries[i];
    if (e.status != VESK_QUERY_FOUND) continue;
    if (VESK_FindRow(VESK_TABLE_RESULT, VESK_ROWS_RESULT, text + e.valueOffset, e.valueLength) == 1) result = 0;
    break;
  }
  VESK_DestroyQuerySet(set);
  return result;
}

int32_t VESK_ParseResponseOperation(const char* text, uint32_t length, uint16_t* operation, uint16_t* service) {
  if (!text || !length || !operation || !service) return VESK_ERROR_PARAMETER;
  *operation = VESK_ROW_NONE;
  *service = VESK_ROW_NONE;
  VESK_QUERY_ITEM items[5] = {item(kOperationPath), item(kServiceSets[0]), item(kServiceSets[1]),
                              item(kServiceSets[2]), item(kServiceSets[3])};
  VESK_QUERY_SET* set = nullptr;
  int32_t r = VESK_Query(text, length, items, 5, &set);
  if (r < 0) return r;
  int32_t row = operationRow(set, text);
  int32_t result = 0;
  if (row == -2) {
    result = VESK_ERROR_NO_OPERATION;
  } else if (row < 0) {
    result = VESK_ERROR_OPERATION;
  } else {
    *operation = static_cast<uint16_t>(row);
    if (row % 2 == 1) {
      result = VESK_ERROR_PARAMETER;  // a command, not its answer
    } else {
      result = VESK_ERROR_PARAMETER;
      for (int i = 0; i < 4; ++i) {
        int32_t s = set->entries[i + 1].status;
        if (s == VESK_QUERY_FOUND || s == VESK_QUERY_NO_TEXT || s == VESK_QUERY_EMPTY_TAG) {
          *service = kServiceRows[i];
          result = 0;
          break;
        }
      }
    }
  }
  VESK_DestroyQuerySet(set);
  return result;
}

int32_t VESK_CheckCapabilityValue(const char* text, uint32_t length, int32_t value, VESK_VALUE_LIST_REQUEST* request,
                                  int32_t rowBound) {
  if (rowBound > 0 && value >= rowBound) return VESK_ERROR_PARAMETER;
  if (!text || !length || !request) return VESK_ERROR_PARAMETER;
  int32_t r = VESK_CheckResponseResult(text, length, VESK_ROW_GETCAPABILITY_RESPONSE);
  if (r < 0) return r;
  request->results = nullptr;
  request->resultCount = 0;
  r = VESK_ReadValueList(text, length, request);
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

int32_t VESK_FindCapabilityValue(const char* text, uint32_t length, int32_t value, VESK_VALUE_LIST_REQUEST* request) {
  if (!text || !length || !request) return -1;
  request->results = nullptr;
  request->resultCount = 0;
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
  if (!text || length <= 0 || length >= INT32_MAX) return -1;
  char* packed = static_cast<char*>(VESK_Alloc(length + 1));
  if (!packed) return -1;
  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (!isBlank(text[i])) packed[n++] = text[i];
  }
  int32_t found = -1;
  for (uint16_t row = 0; row < VESK_ROWS_COMMAND_SET && found < 0; ++row) {
    const char* entry = VESK_TABLE_COMMAND_SET[row].name;
    if (VESK_MemFind(packed, n, entry, static_cast<int32_t>(strlen(entry)))) found = row;
  }
  VESK_Free(packed);
  return found;
}

int32_t VESK_IsCommandSetSupported(const char* deviceId, int32_t length) {
  int32_t fieldLength = 0;
  const char* field = VESK_GetDeviceIdCommandSet(deviceId, length, &fieldLength);
  if (!field) return 1;
  return VESK_FindCommandSet(field, fieldLength + 1) >= 0 ? 2 : 1;
}
