// Fuzzes what a printer and a script hand the roll and settings answers: a
// status response read for the loaded rolls of a large-format record, and
// the same bytes as the argument of the settings and roll-fit requests.
// Seeds: printkit/fuzz/corpus/RollStatusFuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <string>

#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/printer/registry/PrinterManager.h"

using namespace orvane::sdk::rendering;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  printer::CPrinterCapability capability;
  capability.m_PaperSizeTable = printer::LargeFormatPaperSizeTable();
  VESK_INPUTBIN_DEPENDENT_INFO roll{};
  roll.inputbin = 5;
  roll.inputbinid = 39;
  roll.margin_border[1] = roll.margin_border[3] = 300;
  capability.m_RollInputbinInfoList = {roll};
  capability.GetRollWidthList(text);
  capability.GetPrintAreaForRollFit(text, 4000, 3000, 39, 1, 600);
  // Read as an argument: no printer is registered, so only the reading runs.
  static printer::CPrinterManager manager;
  manager.SetCurrentImgSettings(text);
  manager.GetPrintableAreaForRollFit(text);
  return 0;
}
