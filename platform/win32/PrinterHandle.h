#pragma once
// The object behind a printer handle of the spooler calls, shared by the
// spooler's and the device calls of this layer.
#include "platform/spooler/PrinterDatabase.h"
#include "platform/win32/HandleTable.h"

namespace platform::win32::detail {

// The printer as it was when it was opened, as a handle of the spooler does.
struct PrinterObject : HandleObject {
  spooler::PrinterRecord record;
};

}  // namespace platform::win32::detail
