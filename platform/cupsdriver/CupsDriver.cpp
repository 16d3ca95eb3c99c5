// The layer's driver of driverless CUPS queues: the extension entry points
// that the print SDK binds a printer's driver by, answering the device
// mode's items from what the queue's device itself says it can do (papers,
// borders, resolutions, media, two-sided, copies). The spooler's record of
// such a queue names this library as its driver's file, and the private
// escape of its device context answers this library's path.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/spooler/CupsDevice.h"
#include "platform/spooler/DriverItems.h"
#include "platform/spooler/PrinterDatabase.h"
#include "platform/spooler/DevMode.h"

namespace {

using platform::spooler::DriverModel;

// One session per printer opened: the model of its device, read once.
struct Session {
  DriverModel model;
};

int32_t call(void* wrapper, const char* printerName, int32_t function, int32_t item,
             platform::win32::DEVMODEW* devMode, void* buffer, int32_t size) {
  if (wrapper == nullptr) return platform::spooler::item::kUnsupported;
  return platform::spooler::answerItem(static_cast<Session*>(wrapper)->model, printerName, function, item, devMode,
                                       buffer, size < 0 ? 0 : size);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* EXTDDIWrapOpen(void*, const char* printerName, const char*,
                                                             int32_t kind, int32_t, int32_t) {
  if (printerName == nullptr) return nullptr;
  const auto printer = platform::spooler::findPrinter(printerName);
  if (!printer || printer->queue.empty() || printer->rawQueue) return nullptr;
  auto model = platform::spooler::cups::printerModel(*printer);
  if (!platform::spooler::opensKind(model ? &*model : nullptr, kind)) return nullptr;
  return new Session{std::move(*model)};
}

__attribute__((visibility("default"))) int32_t EXTDDIWrapClose(void* wrapper) {
  delete static_cast<Session*>(wrapper);
  return 1;
}

__attribute__((visibility("default"))) int32_t EXTDDIWrapKQDeviceMode(void* wrapper, void*, const char* printerName,
                                                                      const char*, int32_t function, int32_t item,
                                                                      platform::win32::DEVMODEW* devMode,
                                                                      void* buffer, int32_t size) {
  return call(wrapper, printerName, function, item, devMode, buffer, size);
}

}  // extern "C"
