// The stand-in driver's extension library: the four extension entry points.
// The interface kinds it opens are the model's "openKinds".
#include "StandInDriver.h"
#include "platform/spooler/DriverItems.h"
#include "printkit/printer/driver/DriverInterface.h"

namespace {

namespace sdk = orvane::sdk::rendering::driver;

// Its address is the wrap handle: EXTDDIWrapOpen creates it and EXTDDIWrapClose frees it.
struct Session {
  int32_t kind;
};

int32_t call(sdk::WrapHandle wrapper, const char* printerName, int32_t function, int32_t item,
             platform::win32::DEVMODEW* devMode, void* buffer, int32_t size) {
  // EXTDDIWrapOpen gives null for a kind it does not open, so such a handle ends here before the
  // model is consulted.
  if (wrapper == nullptr) return 2;
  // deviceMode takes -1 to mean that no size was passed, which holds only for the older entry
  // point. A negative size is therefore raised to 0 here: -1 becomes 0, 64 stays 64.
  return testbed::driver::deviceMode(printerName, function, item, devMode, buffer, size < 0 ? 0 : size);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) sdk::WrapHandle EXTDDIWrapOpen(platform::win32::HANDLE, const char*,
                                                                       const char*, int32_t kind, int32_t,
                                                                       int32_t) {
  return platform::spooler::opensKind(testbed::driver::model(), kind) ? new Session{kind} : nullptr;
}

__attribute__((visibility("default"))) int32_t EXTDDIWrapClose(sdk::WrapHandle wrapper) {
  // The cast restores the type that was allocated, which delete needs. Deleting null does nothing,
  // so closing a null handle also returns 1; any other handle may be closed only once.
  delete static_cast<Session*>(wrapper);
  return 1;
}

__attribute__((visibility("default"))) int32_t EXTDDIWrapKQDeviceMode(
    sdk::WrapHandle wrapper, platform::win32::HANDLE, const char* printerName, const char*, int32_t function,
    int32_t item, platform::win32::DEVMODEW* devMode, void* buffer, int32_t size) {
  return call(wrapper, printerName, function, item, devMode, buffer, size);
}

__attribute__((visibility("default"))) int32_t EXTDDIWrapZPDeviceMode(
    sdk::WrapHandle wrapper, platform::win32::HANDLE, const char* printerName, const char*, int32_t function,
    int32_t item, platform::win32::DEVMODEW* devMode, void* buffer, int32_t size) {
  return call(wrapper, printerName, function, item, devMode, buffer, size);
}

}  // extern "C"
