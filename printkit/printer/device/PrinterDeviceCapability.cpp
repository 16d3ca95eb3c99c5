// The capability answer of a printer: acquired over the command protocol
// (or from its kept responses), with default settings where it has none;
// and the available-settings answer drawn from it.
#include <memory>
#include <new>

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/settings/AvailableSettings.h"
#include "printkit/vesk/VeskCapability.h"

namespace orvane::sdk::rendering::printer {

namespace {

// Answers what a printer can do, as JSON text. AcquireCapAndConf chooses between the driver, the
// virtual printer and the command protocol. The protocol path fills the device's responses,
// capability object and paper size table, then gives default settings to sets that have none, and
// only then builds the answer. GetAvailableList draws on the same state, so outside driver
// processing it needs an earlier successful acquisition.
constexpr const char* kLogSource = "printer\\PrinterDevice";

// The eleven settings that tell whether a set was ever given values.
bool allUnset(const CPrintSettings& s) {
  // One value other than -1 makes the set count as given, so a partly chosen set is not
  // overwritten by defaults: size 4 with ten times -1 gives false.
  for (int32_t v : {s.size, s.media, s.colorMode, s.duplex, s.borderless, s.printQuality, s.inputbinid, s.papergap,
                    s.loadmedia, s.multiTrayType, s.multiTrayObjPos})
    if (v != -1) return false;
  return true;
}

}  // namespace

// Keeps the list names present on failure, each with an empty text and a false support flag, so a
// reader finds the same keys.
std::string CapabilityFailureAnswer(int32_t code, const std::string& lang) {
  json::CJsonObject answer;
  answer.setBoolString("result", false);
  json::CJsonObject support;
  for (const std::string& name : kCapabilityListNames) {
    answer.setCString(name, "");
    support.setBoolString(name, false);
  }
  answer.setObject("SupportInfo", support);
  util::SetErrorInfo(code, answer);
  answer.setString("lang", lang);
  return answer.toString();
}

bool CPrinterDevice::hasCapabilityCache() const {
  // A driver-processed printer needs its cache text, a virtual one needs nothing, and any other
  // needs both responses, since defaults are parsed from the two together.
  if (driverProcess) return !driverCapability.empty();
  return isVirtualPrinter() || (!capabilityResponse.empty() && !configurationResponse.empty());
}

std::string CPrinterDevice::AcquireCapAndConf(const std::string& lang, bool virtualPrinter) {
  std::string answer;
  if (!driverProcess) {
    if (!virtualPrinter) return AcquirePrinterCapAndConf(lang);
    AcquireVirtualPrinterCapAndConf(lang, answer);
    return answer;
  }
  // The result can be dropped here: on failure the call has already replaced the answer with a
  // failure answer.
  if (AcquireDriverPrinterCapAndConf(lang, answer)) printSettingsUndefinedToDefault(lang, answer);
  return answer;
}

std::string CPrinterDevice::AcquirePrinterCapAndConf(const std::string& lang) {
  const auto fail = [&lang](const char* detail, int32_t code) {
    KREL_LOG(kError, "AcquirePrinterCapAndConf : %s", detail);
    return CapabilityFailureAnswer(code, lang);
  };
  if (!capability) {
    // The nothrow form turns a lack of memory into an error answer instead of an exception.
    capability.reset(new (std::nothrow) CPrinterCapability());
    if (!capability) return fail("CreatePrinterCapability error", util::SYSTEM_ERROR);
  }
  KREL_LOG(kInfo, "PrinterName : %s, PortName : %s", printerNameOfDriver.c_str(), portName.c_str());
  // Decided before Acquire is handed the same three strings, so it tells what was there
  // beforehand. Without kept data a failure is final and no second attempt follows.
  const bool kept = !deviceID.empty() && !capabilityResponse.empty() && !configurationResponse.empty();
  bool acquired =
      capability->Acquire(printerNameOfDriver, connectType, deviceID, capabilityResponse, configurationResponse);
  if (!acquired && kept) {
    // Kept responses that no longer parse would otherwise fail for ever:
    // drop them and ask the printer once more.
    KREL_LOG(kError, "AcquirePrinterCapAndConf : %s", "kept responses failed, acquiring again");
    deviceID.clear();
    capabilityResponse.clear();
    configurationResponse.clear();
    acquired =
        capability->Acquire(printerNameOfDriver, connectType, deviceID, capabilityResponse, configurationResponse);
  }
  if (!acquired) {
    // GetAvailableList and ConflictCheck test this pointer, so dropping the object makes them
    // refuse instead of working from a failed read.
    capability.reset();
    return fail("PrinterCapability Acquire error", util::COMMUNICATION_ERROR);
  }
  // Must come before the defaults: both their parsing and their conflict check depend on this
  // table.
  paperSizeTable = capability->m_PaperSizeTable;
  hostEnvironment = static_cast<uint16_t>(VESK_ParseCapabilityResponsePrint_HostEnvironment(
      capabilityResponse.c_str(), static_cast<uint32_t>(capabilityResponse.size())));
  // A failure here leaves the capability loaded, and image defaults already stored stay even if
  // the document ones fail.
  if (allUnset(imgSetting) && !SetImgSettingsDefault()) return fail("SetImgSettingsDefault error", util::SYSTEM_ERROR);
  if (allUnset(docSetting) && !SetDocSettingsDefault()) return fail("SetDocSettingsDefault error", util::SYSTEM_ERROR);
  return capabilityAnswer(lang);
}

// True leaves the answer as it was; false means it now holds the failure answer.
bool CPrinterDevice::printSettingsUndefinedToDefault(const std::string& lang, std::string& answer) {
  const auto fail = [&](const char* detail) {
    KREL_LOG(kError, "printSettingsUndefinedToDefault : %s", detail);
    answer = CapabilityFailureAnswer(util::SYSTEM_ERROR, lang);
    return false;
  };
  if (allUnset(imgSetting) && !SetImgSettingsDefault()) return fail("SetImgSettingsDriverDefault error");
  if (allUnset(docSetting) && !SetDocSettingsDefault()) return fail("SetDocSettingsDriverDefault error");
  return true;
}

std::string CPrinterDevice::GetAvailableList() {
  if (driverProcess) return BuildVirtualAvailableSettingsList(driverCapability);
  // A record reloaded from the registry holds the responses but no
  // capability until its first capability answer.
  if (!capability) return util::MakeErrorResult(util::GETTING_VALUES_ERROR);
  return BuildAvailableSettingsList(paperSizeTable, capabilityResponse.c_str(),
                                    static_cast<uint32_t>(capabilityResponse.size()), *capability, modelName);
}

}  // namespace orvane::sdk::rendering::printer
