/*
 * Forwards jetutil2 calls to entry points looked up by name in libjetutil2.so, which the
 * UtilityLibrary member opens at the first lookup. A method asks for its function, calls it with
 * unchanged arguments if it is there, and otherwise gives a failure answer, so a missing library
 * shows up as a failed call and not as a load error. The shared instance lives in an InstanceSlot,
 * where a host can put a subclass in its place.
 */
#include "printkit/host/Jetutil2Wrapper.h"

#include "printkit/host/InstanceSlot.h"
#include "printkit/host/UtilityLibrary.h"

namespace orvane::sdk::rendering::wrapper {

Cjetutil2Wrapper::Cjetutil2Wrapper()
    : library_(std::make_unique<UtilityLibrary>("libjetutil2.so")) {}
// Defined here because deleting library_ needs the full UtilityLibrary type, which the header only
// declares.
Cjetutil2Wrapper::~Cjetutil2Wrapper() = default;

JetutilHandle Cjetutil2Wrapper::jetutil2Open() {
  auto fn = library_->function<jetutil2Open_t>("jetutil2Open");
  // Failure is 0 here, the value for no handle: -1 would turn into 0xFFFFFFFF as a DWORD and pass
  // for an open handle.
  return fn != nullptr ? fn() : 0;
}
int Cjetutil2Wrapper::jetutil2SetIF(JetutilHandle handle, int interfaceKind) {
  auto fn = library_->function<jetutil2SetIF_t>("jetutil2SetIF");
  return fn != nullptr ? fn(handle, interfaceKind) : kJetutil2Unavailable;
}
int Cjetutil2Wrapper::jetutil2SetPrinterName(JetutilHandle handle, const w32::WCHAR* printerName) {
  auto fn = library_->function<jetutil2SetPrinterName_t>("jetutil2SetPrinterName");
  return fn != nullptr ? fn(handle, printerName) : kJetutil2Unavailable;
}
int Cjetutil2Wrapper::jetutil2SetUrl(JetutilHandle handle, const w32::WCHAR* portPath) {
  auto fn = library_->function<jetutil2SetUrl_t>("jetutil2SetUrl");
  return fn != nullptr ? fn(handle, portPath) : kJetutil2Unavailable;
}
int Cjetutil2Wrapper::jetutil2Write(JetutilHandle handle, const w32::BYTE* data, w32::DWORD size,
                                    w32::DWORD reserved) {
  auto fn = library_->function<jetutil2Write_t>("jetutil2Write");
  return fn != nullptr ? fn(handle, data, size, reserved) : kJetutil2Unavailable;
}
int Cjetutil2Wrapper::jetutil2Read(JetutilHandle handle, w32::BYTE* buffer, w32::DWORD* size,
                                   int* more) {
  auto fn = library_->function<jetutil2Read_t>("jetutil2Read");
  // When the entry point is missing, *size and *more stay as the caller set them, so check the
  // result before reading them.
  return fn != nullptr ? fn(handle, buffer, size, more) : kJetutil2Unavailable;
}
int Cjetutil2Wrapper::jetutil2Close(JetutilHandle handle) {
  auto fn = library_->function<jetutil2Close_t>("jetutil2Close");
  return fn != nullptr ? fn(handle) : kJetutil2Unavailable;
}
int Cjetutil2Wrapper::jetutil2SetMasterPortOption(JetutilHandle handle, int option) {
  auto fn = library_->function<jetutil2SetMasterPortOption_t>("jetutil2SetMasterPortOption");
  return fn != nullptr ? fn(handle, option) : kJetutil2Unavailable;
}

PRINTKIT_INSTANCE_SLOT_MEMBERS(Cjetutil2Wrapper)

}  // namespace orvane::sdk::rendering::wrapper
