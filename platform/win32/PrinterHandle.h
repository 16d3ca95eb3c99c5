#pragma once
// The object behind a printer handle of the spooler calls, shared by the
// spooler's and the device calls of this layer.
#include "platform/spooler/CupsJob.h"
#include "platform/spooler/PrinterDatabase.h"
#include "platform/win32/HandleTable.h"

#include <memory>

namespace platform::win32::detail {

class SpoolDocument;

// The printer as it was when it was opened, as a handle of the spooler does.
struct PrinterObject : HandleObject {
  PrinterObject();
  ~PrinterObject() override;  // a document still open is aborted
  spooler::PrinterRecord record;
  std::unique_ptr<SpoolDocument> document;  // the raw document of StartDocPrinterW
  std::unique_ptr<spooler::cups::CupsJob> cupsJob;  // the same on a CUPS printer
  bool heldDocument = false;
};

// The spooler's error code for a CUPS job that could not begin.
uint32_t errorOfStart(spooler::cups::StartFailure failure);

}  // namespace platform::win32::detail
