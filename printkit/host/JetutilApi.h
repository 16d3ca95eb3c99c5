#pragma once
// The C entry points of the printer utility libraries libjetutil.so and
// libjetutil2.so, as the SDK calls them. Handles are opaque 32-bit values,
// 0 meaning none.
#include "platform/win32/WinTypes.h"

namespace orvane::sdk::rendering::wrapper {

namespace w32 = ::platform::win32;
using JetutilHandle = w32::DWORD;

extern "C" {
// jetutil: results are non-zero on success.
using jetutilOpenW_t = JetutilHandle (*)(const w32::WCHAR* portOrPrinter, int openMode);
using jetutilWrite_t = w32::BOOL (*)(JetutilHandle, const w32::BYTE* data, w32::DWORD size,
                                     w32::DWORD* written, w32::DWORD timeout);
using jetutilRead_t = w32::BOOL (*)(JetutilHandle, w32::BYTE* buffer, w32::DWORD size,
                                    w32::DWORD* read, w32::DWORD timeout);
using jetutilClose_t = w32::BOOL (*)(JetutilHandle);
using jetutilDeviceID_t = w32::BOOL (*)(JetutilHandle, char* buffer, w32::DWORD size,
                                        w32::DWORD* length);

// jetutil2: results are 0 on success.
using jetutil2Open_t = JetutilHandle (*)();
using jetutil2SetIF_t = int (*)(JetutilHandle, int interfaceKind);
using jetutil2SetPrinterName_t = int (*)(JetutilHandle, const w32::WCHAR* printerName);
using jetutil2SetUrl_t = int (*)(JetutilHandle, const w32::WCHAR* portPath);
using jetutil2Write_t = int (*)(JetutilHandle, const w32::BYTE* data, w32::DWORD size,
                                w32::DWORD reserved);
using jetutil2Read_t = int (*)(JetutilHandle, w32::BYTE* buffer, w32::DWORD* size, int* more);
using jetutil2Close_t = int (*)(JetutilHandle);
using jetutil2SetMasterPortOption_t = int (*)(JetutilHandle, int option);
}

// What a jetutil2 call answers when its library or entry point is missing.
inline constexpr int kJetutil2Unavailable = -1;

}  // namespace orvane::sdk::rendering::wrapper
