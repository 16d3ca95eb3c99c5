// Fuzzes the response scanner: the first input line is one more query path,
// the rest is the response. Seeds: printkit/vesk/fuzz/corpus_query (the
// printer answers of the fixtures, scripts/fuzz-seeds).
#include <cstdint>
#include <cstring>
#include <string>

#include "printkit/vesk/Vesk.h"

// The bytes before the first line feed are the path and those after it the response: "cmd/x", a
// line feed and "<a>" query "<a>" for cmd/x. Without a line feed the whole input is the response
// and the path is cmd.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const char* nl = static_cast<const char*>(memchr(text, '\n', size));
  std::string path = nl ? std::string(text, static_cast<size_t>(nl - text)) : std::string("cmd");
  // The path and the line feed are taken off the size: with 6 bytes and the line feed at offset 2,
  // 6 - 3 leaves 3 bytes of response.
  std::string body = nl ? std::string(nl + 1, size - static_cast<size_t>(nl + 1 - text)) : std::string(text, size);
  // An input that starts with a line feed has an empty path.
  if (path.empty()) path = "cmd";
  const char* fixed[] = {"cmd/oxel:contents/oxel:operation",
                         "cmd/oxel:contents/oxel:param_set servicetype=\"print\"/oxel:response",
                         "cmd/oxel:contents/oxel:param_set servicetype=\"print\"/oxel:item id"};
  // The items point into path and the fixed texts, so these must stay alive until both queries are
  // done.
  VESK_QUERY_ITEM items[4] = {{path.c_str(), static_cast<uint32_t>(path.size()), nullptr, 0}};
  for (int i = 0; i < 3; ++i) items[i + 1] = {fixed[i], static_cast<uint32_t>(strlen(fixed[i])), nullptr, 0};
  const uint32_t n = static_cast<uint32_t>(body.size());
  VESK_QUERY_SET* set = nullptr;
  if (VESK_Query(body.data(), n, items, 4, &set) == 0) {
    for (uint32_t i = 0; i < set->entryCount; ++i) {
      const VESK_QUERY_ENTRY& e = set->entries[i];
      // The sum is made in 64 bits, as in 32 bits an offset of 0xFFFFFFFF plus a length of 2 would
      // wrap to 1 and pass.
      if (static_cast<uint64_t>(e.valueOffset) + e.valueLength > n) __builtin_trap();
    }
    VESK_DestroyQuerySet(set);
  }
  VESK_QUERY_SET_MULTI* multi = nullptr;
  if (VESK_QueryMulti(body.data(), n, items, 4, &multi) == 0) {
    for (uint32_t i = 0; i < multi->entryCount; ++i) {
      for (uint32_t m = 0; m < multi->entries[i].matchCount; ++m) {
        const VESK_QUERY_MATCH& match = multi->entries[i].matches[m];
        if (static_cast<uint64_t>(match.offset) + match.length > n) __builtin_trap();
      }
    }
    VESK_DestroyQuerySetMulti(multi);
  }
  std::string decoded(body.size(), '\0');
  // Decoded text may not be longer than its source, which is why a buffer of the input's size is
  // enough.
  if (VESK_DecodeText(body.data(), n, decoded.data()) > n) __builtin_trap();
  VESK_VALUE_LIST_REQUEST req =
      VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "papertype", VESK_LIST_MODE_VALUES, VESK_TABLE(PAPERTYPE));
  if (VESK_ReadValueList(body.data(), n, &req) == 0) VESK_ReleaseValueListRequests(1, &req);
  return 0;
}
