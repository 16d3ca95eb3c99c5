/*
 * Forwards jetutil calls to functions found by name in libjetutil.so, opened at the first lookup
 * through UtilityLibrary. If the library or a function is missing, the methods return 0, which is
 * both the empty handle and the FALSE of a failed call. This is the reverse of jetutil2, where 0
 * means success, so the two wrappers' results can't be tested alike.
 */
#include "printkit/host/JetutilWrapper.h"

#include "printkit/host/InstanceSlot.h"
#include "printkit/host/UtilityLibrary.h"

namespace orvane::sdk::rendering::wrapper {

CjetutilWrapper::CjetutilWrapper() : library_(std::make_unique<UtilityLibrary>("libjetutil.so")) {}
CjetutilWrapper::~CjetutilWrapper() = default;

JetutilHandle CjetutilWrapper::jetutilOpenW(const w32::WCHAR* portOrPrinter, int openMode) {
  auto fn = library_->function<jetutilOpenW_t>("jetutilOpenW");
  return fn != nullptr ? fn(portOrPrinter, openMode) : 0;
}
w32::BOOL CjetutilWrapper::jetutilWrite(JetutilHandle handle, const w32::BYTE* data,
                                        w32::DWORD size, w32::DWORD* written, w32::DWORD timeout) {
  auto fn = library_->function<jetutilWrite_t>("jetutilWrite");
  return fn != nullptr ? fn(handle, data, size, written, timeout) : 0;
}
w32::BOOL CjetutilWrapper::jetutilRead(JetutilHandle handle, w32::BYTE* buffer, w32::DWORD size,
                                       w32::DWORD* read, w32::DWORD timeout) {
  auto fn = library_->function<jetutilRead_t>("jetutilRead");
  // With no entry point, *read is not written; a caller that loops on it must test the result
  // first.
  return fn != nullptr ? fn(handle, buffer, size, read, timeout) : 0;
}
w32::BOOL CjetutilWrapper::jetutilClose(JetutilHandle handle) {
  auto fn = library_->function<jetutilClose_t>("jetutilClose");
  return fn != nullptr ? fn(handle) : 0;
}
w32::BOOL CjetutilWrapper::jetutilDeviceID(JetutilHandle handle, char* buffer, w32::DWORD size,
                                           w32::DWORD* length) {
  auto fn = library_->function<jetutilDeviceID_t>("jetutilDeviceID");
  return fn != nullptr ? fn(handle, buffer, size, length) : 0;
}

// Expands to definitions of the static members, so it has to stand inside this namespace, where
// InstanceSlot is found unqualified.
PRINTKIT_INSTANCE_SLOT_MEMBERS(CjetutilWrapper)

}  // namespace orvane::sdk::rendering::wrapper
