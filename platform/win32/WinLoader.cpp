/*
 * Keeps each opened library inside an object in the handle table; symbol lookup and release
 * resolve the module handle back to that object first, and failures are reported through the last
 * error.
 */
#include "platform/win32/WinLoader.h"

#include <memory>

#include "platform/dynlib/Library.h"
#include "platform/text/Utf.h"
#include "platform/win32/HandleTable.h"

namespace platform::win32 {
namespace {

struct ModuleObject : detail::HandleObject {
  dynlib::Library library;
};

}  // namespace

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD) {
  if (lpLibFileName == nullptr || hFile != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_unique<ModuleObject>();
  // On failure the unique_ptr destroys the object, and no handle is registered.
  if (!object->library.open(text::utf16ToUtf8(lpLibFileName))) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return detail::registerHandle(std::move(object));
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  auto* object = detail::findHandleAs<ModuleObject>(hModule);
  if (object == nullptr || lpProcName == nullptr) {
    // A bad handle is reported ahead of a null name when both are wrong.
    SetLastError(object == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* symbol = object->library.symbol(lpProcName);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // FARPROC carries no real signature, so the caller must cast it to the function's true type
  // before calling.
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (detail::findHandleAs<ModuleObject>(hLibModule) == nullptr || !detail::closeHandle(hLibModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return 1;
}

}  // namespace platform::win32
