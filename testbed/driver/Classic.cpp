// The stand-in driver's configuration library, with only the older entry
// point of the second interface kind: it gets no buffer size.
#include "StandInDriver.h"

extern "C" __attribute__((visibility("default"))) int32_t KQDeviceMode2(
    platform::win32::HANDLE, const char* printerName, const char*, int32_t function, int32_t item,
    platform::win32::DEVMODEW* devMode, void* buffer) {
  return testbed::driver::deviceMode(printerName, function, item, devMode, buffer, -1);
}
