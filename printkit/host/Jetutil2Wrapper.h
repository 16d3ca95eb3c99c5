/*
 * Declares a class of virtual methods, one per libjetutil2 entry point, so that a host can
 * override single calls and leave the rest to the real library. Callers go through getInstance(),
 * which creates the default object if none has been set.
 */
#pragma once
// The replaceable seam over libjetutil2 (the printer's second command channel).
#include <memory>

#include "printkit/host/Export.h"
#include "printkit/host/JetutilApi.h"

namespace orvane::sdk::rendering::wrapper {

class UtilityLibrary;

class PRINTKIT_EXPORT Cjetutil2Wrapper {
 public:
  Cjetutil2Wrapper();
  // Virtual because the instance slot deletes a host's subclass through this base type.
  virtual ~Cjetutil2Wrapper();

  virtual JetutilHandle jetutil2Open();
  virtual int jetutil2SetIF(JetutilHandle handle, int interfaceKind);
  virtual int jetutil2SetPrinterName(JetutilHandle handle, const w32::WCHAR* printerName);
  virtual int jetutil2SetUrl(JetutilHandle handle, const w32::WCHAR* portPath);
  virtual int jetutil2Write(JetutilHandle handle, const w32::BYTE* data, w32::DWORD size,
                            w32::DWORD reserved);
  virtual int jetutil2Read(JetutilHandle handle, w32::BYTE* buffer, w32::DWORD* size, int* more);
  virtual int jetutil2Close(JetutilHandle handle);
  virtual int jetutil2SetMasterPortOption(JetutilHandle handle, int option);

  static Cjetutil2Wrapper* getInstance();
  // The slot deletes the instance it held before, so pointers taken earlier from getInstance()
  // dangle after a change.
  static void setInstance(Cjetutil2Wrapper* instance);
  static bool hasInstance();
  static void destroyInstance();

 private:
  std::unique_ptr<UtilityLibrary> library_;
};

}  // namespace orvane::sdk::rendering::wrapper
