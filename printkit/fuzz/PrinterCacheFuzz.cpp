// Fuzzes the kept answers of a registered printer as they lie in
// settings/printer: its capability and configuration responses and its
// driver cache, base64 text named by the registration number, joined as
// FuzzFiles.h says. The first byte chooses whether the parts are the stored
// files themselves (mutations of the base64 text) or what they decode to
// (written through the SDK's own writer), so both the file reading and the
// readers of the decoded answers are reached. The protocol printer answers
// its capability, defaults and available settings from the kept responses
// alone, as a registered printer does before it asks the printer; the
// driver-processed one from its driver cache.
// Seeds: printkit/fuzz/corpus/PrinterCacheFuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzFiles.h"
#include "printkit/fuzz/SdkBase.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/KrelException.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/settings/PrintSettings.h"

using namespace orvane::sdk::rendering;

namespace {

constexpr const char* kFiles[] = {printer::kCapabilityCachePrefix, printer::kConfigurationCachePrefix,
                                  printer::kDriverCachePrefix};
// What a discovery finds of a printer that speaks the command protocol.
constexpr char kDeviceId[] = "MFG:Orvane;CMD:VESK,ORVX;MDL:PX-110 Series;CLS:PRINTER;";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool decoded = data[0] & 1;
  const std::filesystem::path folder = fuzzfiles::sdkBase("printer-cache-fuzz") / printer::kPrinterSettingFolder;
  fuzzfiles::emptyFolder(folder);
  const std::vector<std::string> parts = fuzzfiles::split(data + 1, size - 1, std::size(kFiles));
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string path = (folder / (std::string(kFiles[i]) + "1")).string();
    if (decoded) {
      try {
        util::FileUtil::WriteBase64File(parts[i], path);
      } catch (const util::CKrelException&) {
        return 0;
      }
    } else {
      fuzzfiles::writeFile(path, parts[i]);
    }
  }

  printer::CPrinterDevice kept;
  kept.deviceID = kDeviceId;
  kept.modelName = "Orvane PX-110 Series";
  kept.loadSettingFile(1);
  auto capability = std::make_unique<printer::CPrinterCapability>();
  if (kept.hasCapabilityCache() &&
      capability->Acquire(kept.printerNameOfDriver, kept.connectType, kept.deviceID, kept.capabilityResponse,
                          kept.configurationResponse)) {
    kept.paperSizeTable = capability->m_PaperSizeTable;
    kept.capability = std::move(capability);
    kept.SetImgSettingsDefault();
    kept.SetDocSettingsDefault();
    kept.capabilityAnswer("en");
    kept.GetAvailableList();
  }

  printer::CPrinterDevice driven;
  driven.driverProcess = true;
  driven.loadSettingFile(1);
  printer::CPrintSettings defaults;
  driven.parseDriverDefaultSetting(defaults);
  driven.parseDriverCDRData();
  ::platform::win32::FILETIME stamp{};
  driven.getCachedDriverUpdateTime(stamp);
  driven.GetAvailableList();
  printer::CPrinterCapability driverCapability;
  if (driverCapability.acquire(driven.driverCapability)) driverCapability.toJsonString();
  return 0;
}
