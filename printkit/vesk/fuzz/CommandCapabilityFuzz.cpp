// Fuzzes the capability readers and the conflict check with one response.
// Seeds: printkit/vesk/fuzz/corpus/ (command and response texts).
#include <cstdint>
#include <string>

#include "printkit/vesk/Vesk.h"

// Results are mostly ignored, since a refused text is a normal outcome here; a run fails on a trap
// or on a memory error inside a reader. The bytes are copied into a string first, so every reader
// gets the same pointer and length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* t = text.data();
  const uint32_t n = static_cast<uint32_t>(text.size());
  const VESK_PAPERSIZE_TABLE* sizes = VESK_BuiltinPaperSizeTable();
  for (int32_t kind : {0, 1, 2, 3, 4, 5, 6, 11, 15, 17}) {
    uint16_t* list = nullptr;
    int32_t count = 0;
    if (VESK_GetCapabilityList(sizes, t, n, kind, &list, &count) == 0) {
      // A list that was read has count entries and then 0xFFFF at list[count], which callers may
      // use as the end mark.
      if (list[count] != 0xFFFF) __builtin_trap();
      VESK_FreeList(list);
    }
  }
  int32_t index = 0;
  VESK_PAPERSIZE_DEPENDENT_INFO ps;
  ps.version = 4;
  VESK_InitPapersizeDependentInfo(&ps);
  VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(sizes, t, n, &index, &ps);
  VESK_PAPERTYPE_DEPENDENT_INFO pt;
  pt.version = 4;
  VESK_InitPapertypeDependentInfo(&pt);
  // The index is passed by pointer and may have been rewritten by the papersize reader, so it
  // starts again at the first record.
  index = 0;
  VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(t, n, &index, &pt);
  VESK_STARTJOB_CAPABILITY_INFO sj;
  VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo(t, n, &sj);
  VESK_SETJOB_CAPABILITY_INFO setJob;
  VESK_ParseCapabilityResponsePrint_SetJobCapabilityInfo(t, n, &setJob);
  VESK_PRINT_SETTINGS s{};
  s.version = 7;
  VESK_InitPrintSettings(&s);
  s.papersize = 4;
  s.papertype = 1;
  s.borderlessprint = 2;
  s.inputbin = 4;
  s.printquality = 3;
  VESK_CheckConflict(sizes, t, n, &s);
  VESK_PRINT_SETTINGS defaults{};
  defaults.version = 7;
  // The same input stands in for both texts this reader takes.
  VESK_ParseCapabilityResponsePrint_DefaultSettings(sizes, t, n, t, n, &defaults);
  return 0;
}
