#pragma once
// The objects behind device-context handles, shared by the device calls
// (WinGdi.cpp) and the drawing calls (WinGdiDraw.cpp).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/imaging/BitmapSource.h"
#include "platform/spooler/DriverModel.h"
#include "platform/spooler/PrinterDatabase.h"
#include "platform/win32/HandleTable.h"
#include "platform/win32/WinGdi.h"

namespace platform::win32::detail {

// Anything DeleteDC takes: a printer device context or a memory one.
struct DcObject : HandleObject {};

// The drawing side of a printer device context: its modes, clip, open
// document and page (WinGdiDraw.cpp).
struct DrawState;

struct DeviceContext : DcObject {
  spooler::PrinterRecord printer;
  spooler::DriverModel model;
  std::vector<uint8_t> devMode;
  std::shared_ptr<DrawState> drawing;  // made by the first drawing call
  const DEVMODEW& mode() const { return *reinterpret_cast<const DEVMODEW*>(devMode.data()); }
};

// A bitmap: the pixels of an image source, drawn over an opaque background
// where they are transparent. A memory context may hold it selected.
struct GdiBitmap : HandleObject {
  uint32_t width = 1, height = 1;
  std::shared_ptr<imaging::BitmapSource> source;  // null: all background
  uint32_t background = 0xFFFFFFFF;                 // ARGB
  HDC selectedInto = nullptr;
  bool stock = false;  // a memory context's own first bitmap: never deleted by DeleteObject
};

struct MemoryContext : DcObject {
  HBITMAP stockBitmap = nullptr;
  HBITMAP selected = nullptr;
  ~MemoryContext() override;
};

struct Region : HandleObject {
  LONG left = 0, top = 0, right = 0, bottom = 0;
};

// Takes the public fields of `pdm` into the context's device mode; the
// context keeps its own sizes, and takes the caller's private part only when
// it is the driver's own shape.
void takeDevMode(DeviceContext& dc, const DEVMODEW* pdm);

// True when the test's faults make this call of `call` fail; sets the last
// error then.
bool faultInjected(const char* call);

}  // namespace platform::win32::detail
