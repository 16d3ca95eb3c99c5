// Fuzzes the status reader and the device id checks.
// Seeds: printkit/vesk/fuzz/corpus/ (command and response texts).
#include <cstdint>
#include <cstring>
#include <string>

#include "printkit/vesk/Vesk.h"

// The same bytes are read as a status response and then as a device id. Text and counts in the
// status record are checked whatever the reader answered, so they must hold after a refused
// response too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  VESK_STATUS_INFO st;
  VESK_InitStatusInfo(&st);
  VESK_ParseStatusResponsePrint(VESK_BuiltinPaperSizeTable(), text.data(), static_cast<uint32_t>(text.size()), &st);
  // strnlen gives the full array size when no terminator lies inside it.
  if (strnlen(st.jobID, sizeof(st.jobID)) == sizeof(st.jobID)) __builtin_trap();
  if (st.itemCount > VESK_STATUS_ITEMS || st.inkCount > VESK_STATUS_INKS) __builtin_trap();
  for (const VESK_STATUS_DETAIL_ITEM& item : st.items) {
    if (strnlen(item.error_code, sizeof(item.error_code)) == sizeof(item.error_code)) __builtin_trap();
  }
  VESK_IsCommandSetSupported(text.data(), static_cast<int32_t>(text.size()));
  return 0;
}
