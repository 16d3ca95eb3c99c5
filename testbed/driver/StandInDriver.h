#pragma once
// The stand-in printer driver: item operations answered from the model file
// beside the library that carries them (model.json in the library's folder).
#include <cstdint>

#include "platform/spooler/DriverModel.h"
#include "platform/win32/WinTypes.h"

namespace testbed::driver {

// The model of the driver folder this library was loaded from; null when it
// has none.
const platform::spooler::DriverModel* model();
// One item operation. `size` is the buffer's size, or -1 when the caller does
// not pass one (the configuration library's older entry point).
int32_t deviceMode(const char* printerName, int32_t function, int32_t item,
                   platform::win32::DEVMODEW* devMode, void* buffer, int32_t size);

}  // namespace testbed::driver
