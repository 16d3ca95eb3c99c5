#pragma once
// The private device-mode interface of the maker's printer drivers: the
// entry points of a driver's extension library and of its configuration
// library, the function codes and item numbers passed through them, and the
// private escape that names the extension library. The driver is outside this
// system; these are what the SDK sends and expects.
#include <cstdint>

#include "platform/win32/WinGdi.h"

namespace orvane::sdk::rendering::driver {

namespace w32 = ::platform::win32;

using WrapHandle = void*;
// Opens the extension for one printer in the given interface kind (1, 2 or 10);
// null when the kind is refused.
using EXTDDIWrapOpenFn = WrapHandle (*)(w32::HANDLE hPrinter, const char* printerName, const char* portName,
                                        int32_t kind, int32_t reserved1, int32_t reserved2);
using EXTDDIWrapCloseFn = int32_t (*)(WrapHandle wrapper);
// One item operation with the size of the buffer; 0 for success.
using EXTDDIWrapDeviceModeFn = int32_t (*)(WrapHandle wrapper, w32::HANDLE hPrinter, const char* printerName,
                                           const char* portName, int32_t function, int32_t item,
                                           w32::DEVMODEW* devMode, void* buffer, int32_t size);
// The configuration library's older form, without the buffer's size.
using KQDeviceModeFn = int32_t (*)(w32::HANDLE hPrinter, const char* printerName, const char* portName,
                                   int32_t function, int32_t item, w32::DEVMODEW* devMode, void* buffer);

// Function codes of one item operation.
enum KdmFunction : int32_t {
  KDM_FUNC_DEVMODE_SIZE = 0,  // size of the default device mode (item 2): 4-byte int out
  KDM_FUNC_COUNT = 1,         // number of choices: 4-byte int out
  KDM_FUNC_GET = 2,           // current value: 4-byte int out (or the item's record)
  KDM_FUNC_SET = 3,           // set the current value: 4-byte int in
  KDM_FUNC_LIST = 4,          // the choices: count x 4 bytes out
  KDM_FUNC_DEFAULT = 6,       // default: the device mode for item 2, 8 bytes for item 5, else 4
  KDM_FUNC_CONVERT = 8,       // a driver paper value (item 11) to its DEVMODE paper number: in and out
};

enum KdmItem : int32_t {
  KDM_ITEM_VERSION = 1,
  KDM_ITEM_DEVMODE = 2,
  KDM_ITEM_MEDIATYPE = 4,
  KDM_ITEM_PRINTQUALITY = 5,
  KDM_ITEM_PAPERSIZE = 11,
  KDM_ITEM_EDGETOEDGE = 21,
  KDM_ITEM_BORDERLESSAREA = 22,
  KDM_ITEM_BORDERLESSMEDIA = 24,
  KDM_ITEM_EDGEOVERPRINT = 28,
  KDM_ITEM_DISCTRAY = 33,
  KDM_ITEM_DISCMEDIA = 34,
  KDM_ITEM_DUPLEX = 41,
  KDM_ITEM_BINDINGEDGE = 44,
  KDM_ITEM_CDRDATA = 48,
  KDM_ITEM_PAPERSOURCE = 50,
  KDM_ITEM_GRAYSCALE = 54,
  KDM_ITEM_PRINTERPAPERSIZE = 55,
  KDM_ITEM_FITTOPAGE = 56,
  KDM_ITEM_REVERSE = 61,
  KDM_ITEM_INPUTBIN = 64,
  KDM_ITEM_CUSTOMPRINTERPAPERSIZE_WIDTH = 87,
  KDM_ITEM_CUSTOMPRINTERPAPERSIZE_LENGTH = 88,
  KDM_ITEM_CANCELSAFETYMARGIN = 126,
  KDM_ITEM_SAFETYMARGINMEDIA = 129,
};

inline constexpr int32_t KDM_OFF = 0;
inline constexpr int32_t KDM_ON = 1;
// The driver paper value of the user-defined size.
inline constexpr int32_t KDM_PAPER_USER = 256;

// Interface kinds of a binding.
inline constexpr int32_t kInterfaceKq = 1;
inline constexpr int32_t kInterfaceKq2 = 2;
inline constexpr int32_t kInterfaceZp = 10;

// The private escape. Request 1 answers the extension library's path; request
// 2 has the driver write it into the shared block named by the caller's
// process and thread. Blocks are little-endian 32-bit words.
inline constexpr int kDriverEscape = 0xB272C4;
inline constexpr uint32_t kEscapeTag = 0x76717865;  // the bytes "exqv"
inline constexpr uint32_t kEscapePathQuery = 0x00010000;
inline constexpr uint32_t kEscapeMappingRequest = 0x00020000;
inline constexpr uint32_t kEscapeWord3 = 32;
inline constexpr uint32_t kSharedBlockBytes = 1042;
inline constexpr const char* kSharedBlockNameFormat = "OrvaneWJQvmExtDDI%08x%08x";
// The longest path the driver may answer, in bytes with the NUL (UTF-16).
inline constexpr uint32_t kMaxExtensionPathBytes = 522;

}  // namespace orvane::sdk::rendering::driver
