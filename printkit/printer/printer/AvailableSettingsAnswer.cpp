// The available-settings answer of one printer, from its record and through
// the printer manager.
#include "printkit/base/SdkError.h"
#include "printkit/printer/printer/AvailableSettings.h"
#include "printkit/printer/printer/ManagerArguments.h"

namespace orvane::sdk::rendering::printer {

std::string CPrinterDevice::GetAvailableList() {
  if (driverProcess) return BuildVirtualAvailableSettingsList(driverCapability);
  // A record reloaded from the registry holds the responses but no
  // capability until its first capability answer.
  if (!capability) return util::MakeErrorResult(util::GETTING_VALUES_ERROR);
  return BuildAvailableSettingsList(paperSizeTable, capabilityResponse.c_str(),
                                    static_cast<uint32_t>(capabilityResponse.size()), *capability, modelName);
}

std::string CPrinterManager::GetAvailableSettingsList(const std::string& argument) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr || !r->hasCapabilityCache()) return util::MakeErrorResult(util::GETTING_VALUES_ERROR);
  return r->GetAvailableList();
}

}  // namespace orvane::sdk::rendering::printer
