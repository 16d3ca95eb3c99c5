#pragma once
// One installed printer opened for its driver settings: the spooler handle,
// the names in the forms the driver takes, the working device mode, and the
// binding of the driver's private device-mode interface, through which every
// driver item is counted, listed, read and written.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win32/WinGdi.h"
#include "platform/win32/WinLoader.h"
#include "printkit/printer/driver/DriverInterface.h"

namespace orvane::sdk::rendering::driver {

// A device mode on the heap with the size of its block, which may be larger
// than the dmSize + dmDriverExtra it holds.
struct DevModeBlock {
  std::shared_ptr<w32::DEVMODEW> mode;
  size_t capacity = 0;

  // `bytes` zeroed bytes; empty when they cannot be had.
  static DevModeBlock allocate(size_t bytes);
  w32::DEVMODEW* get() const { return mode.get(); }
  explicit operator bool() const { return mode != nullptr; }
  // dmSize + dmDriverExtra of the held device mode.
  size_t bytes() const;
};

// The bound device-mode interface of one printer.
struct KQDMEXHandle {
  int32_t osKind = 0;         // 1 the 9x family, 2 NT 4 or older, 3 NT 5 or newer
  int32_t interfaceKind = 0;  // 1, 2 or 10
  w32::HMODULE module = nullptr;
  KQDeviceModeFn deviceModeEntry = nullptr;
  WrapHandle wrapperHandle = nullptr;
  EXTDDIWrapOpenFn wrapOpenEntry = nullptr;
  EXTDDIWrapCloseFn wrapCloseEntry = nullptr;
  EXTDDIWrapDeviceModeFn wrapDeviceModeEntry = nullptr;
};

// Finds and binds the printer's device-mode interface; null when none binds.
std::unique_ptr<KQDMEXHandle> KQDMEXOpen(w32::HANDLE hPrinter);
// Closes the wrapper, frees the library and the record: 1, or 0 for null.
int32_t KQDMEXClose(std::unique_ptr<KQDMEXHandle> binding);
// One item operation through the binding; 0 for success, 3 without a binding.
int32_t KQDMEXKQDeviceMode(const KQDMEXHandle* binding, w32::HANDLE hPrinter, const char* printerName,
                           const char* portName, int32_t function, int32_t item, w32::DEVMODEW* devMode,
                           void* buffer, int32_t size);

struct PrinterData {
  PrinterData() = default;
  PrinterData(const PrinterData&) = delete;
  PrinterData& operator=(const PrinterData&) = delete;
  ~PrinterData();

  std::string printerName;     // ANSI (UTF-8) forms, as the driver takes them
  std::string portName;
  std::u16string printerNameW;
  std::u16string portNameW;
  w32::HANDLE hPrinter = nullptr;
  std::unique_ptr<KQDMEXHandle> driverBinding;  // none in spooler mode
  DevModeBlock devMode;
};

class DriverAccessCommon {
 public:
  // Opens the printer and fills `data`: with the spooler's current device mode
  // and no binding in spooler mode, else bound and with the driver's default.
  static bool updatePrinterData(const std::string& printerName, const std::string& portName, PrinterData* data,
                                const bool& useSpoolerDevMode);
  // Closes and empties every part of `data`; nothing for null.
  static void cleanPrinterData(PrinterData* data);
  // The driver's default device mode with duplex forced to simplex; empty on failure.
  static DevModeBlock getDefaultDevMode(PrinterData* data);
  // Has the spooler check `block` for the printer (DM_IN_BUFFER | DM_OUT_BUFFER),
  // first growing it to the spooler's whole device mode, which is what the
  // check writes back. False when the check fails.
  static bool validateDevMode(const PrinterData& data, DevModeBlock& block);
};

}  // namespace orvane::sdk::rendering::driver
