#pragma once
// The extension interface of a driver whose behaviour a DriverModel
// describes: the item operations of the device mode and the sessions the
// extension entry points open. The stand-in driver of the test bed answers
// from its model file, the driver of CUPS queues from the device's own
// capabilities; both answer here, so the two behave alike.
#include <cstdint>

#include "platform/spooler/DriverModel.h"

namespace platform::spooler {

// The numbers of the interface, as its callers pass them.
namespace item {
inline constexpr int32_t kFuncDevModeSize = 0, kFuncCount = 1, kFuncGet = 2, kFuncSet = 3, kFuncList = 4,
                         kFuncDefault = 6, kFuncConvert = 8;
inline constexpr int32_t kVersion = 1, kDevMode = 2, kMediaType = 4, kPrintQuality = 5, kPaperSize = 11,
                         kEdgeToEdge = 21, kBorderlessArea = 22, kBorderlessMedia = 24, kEdgeOverprint = 28,
                         kDuplex = 41, kPaperSource = 50, kPrinterPaperSize = 55, kFitToPage = 56, kReverse = 61,
                         kCustomWidth = 87, kCustomLength = 88;
// Answers: done, refused (a value or buffer that does not fit), not offered.
inline constexpr int32_t kOk = 0, kRefused = 1, kUnsupported = 2;
}  // namespace item

// Private bytes of the device mode the extension hands out: the whole
// private part, or fewer when the model says the extension builds a
// shorter one.
size_t extensionPrivateBytes(const DriverModel& model);

// One item operation on `devMode` (may be null). `size` is the buffer's
// size, or -1 when the caller passes none (the older configuration entry).
int32_t answerItem(const DriverModel& model, const char* printerName, int32_t function, int32_t item,
                   win32::DEVMODEW* devMode, void* buffer, int32_t size);

// Whether the extension opens a session of this interface kind: one the
// model offers.
bool opensKind(const DriverModel* model, int32_t kind);

}  // namespace platform::spooler
