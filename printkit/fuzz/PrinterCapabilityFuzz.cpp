// Fuzzes what a printer or a kept file hands the capability record: a
// capability response parsed into the record and answered as JSON, and a
// driver cache text read back for its defaults, disc data, capability, time
// stamp and available settings; and the available settings of the response.
// Seeds: printkit/fuzz/corpus/PrinterCapabilityFuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <string>

#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/settings/AvailableSettings.h"
#include "printkit/printer/settings/PrintSettings.h"

using namespace orvane::sdk::rendering;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  printer::CPrinterCapability capability;
  if (capability.ParseCapability(text) && capability.judgement() == printer::Judgement::NonSupport) __builtin_trap();
  capability.toJsonString();
  printer::BuildAvailableSettingsList(capability.m_PaperSizeTable, text.c_str(), static_cast<uint32_t>(text.size()),
                                      capability, "Orvane PX-Q1");
  printer::CPrinterDevice device;
  device.driverCapability = text;
  printer::CPrintSettings settings;
  device.parseDriverDefaultSetting(settings);
  device.parseDriverCDRData();
  ::platform::win32::FILETIME stamp{};
  device.getCachedDriverUpdateTime(stamp);
  printer::BuildVirtualAvailableSettingsList(text);
  printer::CPrinterCapability driverCapability;
  if (driverCapability.acquire(text)) driverCapability.toJsonString();
  return 0;
}
