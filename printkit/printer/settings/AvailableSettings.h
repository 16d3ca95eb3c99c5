#pragma once
// Which setting values go together on a printer: the colour modes, duplex
// and borderless settings, print qualities and input bins available per
// paper size, per media type and (large-format) per roll input bin.
#include <cstdint>
#include <string>

#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/vesk/VeskTypes.h"

namespace orvane::sdk::rendering::printer {

// From a protocol printer's capability response and its capability record;
// `paperSizes` is the table the response was read through.
std::string BuildAvailableSettingsList(const VESK_PAPERSIZE_TABLE* paperSizes, const char* response,
                                       uint32_t length, const CPrinterCapability& capability,
                                       const std::string& modelName);
// The "availableList" of a driver cache; the failure answer when it has none.
std::string BuildVirtualAvailableSettingsList(const std::string& driverCapability);
// {"result":"false"} with the system error's code and text.
std::string AvailableSettingsListError();
// Models that leave out two qualities on stationery printed borderless.
bool IsQualityLimitedModel(const std::string& modelName);

}  // namespace orvane::sdk::rendering::printer
