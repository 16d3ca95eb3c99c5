// The printer manager's answers about one registered printer's capability
// and the settings available on it.
#include <cstdlib>

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkError.h"
#include "printkit/printer/registry/ManagerArguments.h"

namespace orvane::sdk::rendering::printer {

std::string CPrinterManager::GetCapability(const std::string& argument, const std::string& lang, bool virtualPrinter) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return CapabilityFailureAnswer(util::ARGUMENT_ERROR, lang);
  CPrinterDevice* r = FindPrinterDevice(*printerId, virtualPrinter);
  if (r == nullptr) return CapabilityFailureAnswer(util::GETTING_VALUES_ERROR, lang);
  const int32_t n = GetPrinterNumber(*printerId);
  if (n >= 1) {
    json::CJsonObject record;
    if (readRegistryFile(GetCommonPrinterFileName(n), record)) {
      for (auto [key, field] : {std::pair{"deviceID", &r->deviceID}, {"OSVersion", &r->OSVersion},
                                {"pdrID", &r->pdrID}})
        if (auto text = record.textAt(key)) *field = std::move(*text);
      if (const auto number = record.integerAt("connectType")) {
        r->connectType = static_cast<int32_t>(*number);
      } else if (const auto t = record.textAt("connectType")) {
        // A text that holds a number, nothing after it.
        char* end = nullptr;
        const long value = std::strtol(t->c_str(), &end, 10);
        if (!t->empty() && end && *end == '\0') r->connectType = static_cast<int32_t>(value);
      }
      // The settings the printer was last given, so that a record from a
      // discovery answers them as the registry's own record does.
      const CPrinterDevice stored(record.toString());
      const auto unset = CPrintSettings().toArray();
      if (stored.imgSetting.toArray() != unset) r->imgSetting = stored.imgSetting;
      if (stored.docSetting.toArray() != unset) r->docSetting = stored.docSetting;
    }
    r->loadSettingFile(n);
  }
  return r->AcquireCapAndConf(lang, virtualPrinter);
}

std::string CPrinterManager::GetAvailableSettingsList(const std::string& argument) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr || !r->hasCapabilityCache()) return util::MakeErrorResult(util::GETTING_VALUES_ERROR);
  return r->GetAvailableList();
}

}  // namespace orvane::sdk::rendering::printer
