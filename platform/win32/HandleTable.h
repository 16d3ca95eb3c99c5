#pragma once
// Objects behind the opaque handles of this layer. A handle is only ever
// dereferenced after the table confirms it, so a stale or forged handle fails
// with ERROR_INVALID_HANDLE instead of touching freed memory.
#include <memory>

namespace platform::win32::detail {

struct HandleObject {
  virtual ~HandleObject() = default;
};

// Stores the object and answers its handle value (never 0 or -1).
void* registerHandle(std::unique_ptr<HandleObject> object);
// The object when `handle` is live and of type T, else null.
HandleObject* findHandle(const void* handle);
template <typename T>
T* findHandleAs(const void* handle) {
  return dynamic_cast<T*>(findHandle(handle));
}
// Removes and destroys; false when the handle is not live.
bool closeHandle(const void* handle);

}  // namespace platform::win32::detail
