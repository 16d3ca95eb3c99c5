/*
 * Answers item operations from a model that is loaded on first use and then kept. A failed load is
 * kept as well, so later calls go on reporting the item as unsupported.
 */
#include "StandInDriver.h"

#include <optional>

#include "platform/dynlib/Library.h"
#include "platform/spooler/DriverItems.h"

namespace testbed::driver {

using platform::spooler::DriverModel;

const DriverModel* model() {
  static const std::optional<DriverModel> loaded = [] {
    // The function's own address leads to the library containing it, not to the host program.
    const std::string folder = platform::dynlib::folderOfAddress(reinterpret_cast<const void*>(&model));
    return platform::spooler::loadDriverModel(folder + "/model.json");
  }();
  return loaded ? &*loaded : nullptr;
}

int32_t deviceMode(const char* printerName, int32_t function, int32_t item, platform::win32::DEVMODEW* devMode,
                   void* buffer, int32_t size) {
  const DriverModel* m = model();
  if (m == nullptr) return platform::spooler::item::kUnsupported;
  return platform::spooler::answerItem(*m, printerName, function, item, devMode, buffer, size);
}

}  // namespace testbed::driver
