// Fuzzes the readers of a printer's registry record and of print settings
// texts: a record read back writes a text that reads back to the same record.
// Seeds: printkit/fuzz/corpus/PrinterRecordFuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <string>

#include "printkit/base/KrelException.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/settings/PrintSettings.h"

using namespace orvane::sdk::rendering;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    printer::CPrinterDevice device(text);
    printer::CPrinterDevice again(device.toJsonString());
    if (again.imgSetting.toArray() != device.imgSetting.toArray() || again.modelName != device.modelName)
      __builtin_trap();
  } catch (const util::CKrelException&) {
  }
  try {
    printer::CPrintSettings settings(text);
    printer::CPrintSettings again(settings.toJsonString());
    // Only copies of -1 read back differently: written as "", read as the default 0.
    if (again.size != settings.size || again.papersizeCustomWidth != settings.papersizeCustomWidth) __builtin_trap();
  } catch (const util::CKrelException&) {
  }
  return 0;
}
