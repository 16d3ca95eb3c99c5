#pragma once
// Starts the maker's status monitor of an installed printer: a program and a
// module beside the driver's configuration module, named for the printer's
// model, started with an argument that names the printer.
#include <string>

namespace orvane::workshelf {

// {"result":true} or {"errorMessage":"...","result":false}.
std::string startStatusMonitor(const std::string& printerName);

// The value of a two-character model id: A..Z weigh 10..35, anything else 0,
// the first character times 36 plus the second.
int modelIdValue(const std::u16string& modelId);
// Whether the driver's data file goes to the monitor: for the listed models,
// and for every model up to the threshold.
bool passesDataFile(const std::u16string& modelId);

}  // namespace orvane::workshelf
