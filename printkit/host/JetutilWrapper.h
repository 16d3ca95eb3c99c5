/*
 * Declares the overridable form of the libjetutil calls, with one object shared across the process
 * and made on demand. A handle from jetutilOpenW goes into the other calls and is given back
 * through jetutilClose; the wrapper keeps no record of open handles.
 */
#pragma once
// The replaceable seam over libjetutil (the printer's command channel).
#include <memory>

#include "printkit/host/Export.h"
#include "printkit/host/JetutilApi.h"

namespace orvane::sdk::rendering::wrapper {

class UtilityLibrary;

class PRINTKIT_EXPORT CjetutilWrapper {
 public:
  CjetutilWrapper();
  // Virtual so that the slot can destroy a replacement through a CjetutilWrapper pointer.
  virtual ~CjetutilWrapper();

  virtual JetutilHandle jetutilOpenW(const w32::WCHAR* portOrPrinter, int openMode);
  virtual w32::BOOL jetutilWrite(JetutilHandle handle, const w32::BYTE* data, w32::DWORD size,
                                 w32::DWORD* written, w32::DWORD timeout);
  virtual w32::BOOL jetutilRead(JetutilHandle handle, w32::BYTE* buffer, w32::DWORD size,
                                w32::DWORD* read, w32::DWORD timeout);
  virtual w32::BOOL jetutilClose(JetutilHandle handle);
  virtual w32::BOOL jetutilDeviceID(JetutilHandle handle, char* buffer, w32::DWORD size,
                                    w32::DWORD* length);

  static CjetutilWrapper* getInstance();
  static void setInstance(CjetutilWrapper* instance);
  // Asks without creating, unlike getInstance().
  static bool hasInstance();
  static void destroyInstance();

 private:
  std::unique_ptr<UtilityLibrary> library_;
};

}  // namespace orvane::sdk::rendering::wrapper
