/*
 * Keeps the live objects in one map keyed by their own address, which is also the handle value.
 * The mutex guards the map, not the objects: a pointer from findHandle is good only until that
 * handle is closed.
 */
#include "platform/win32/HandleTable.h"

#include <mutex>
#include <unordered_map>

namespace platform::win32::detail {

namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<const void*, std::unique_ptr<HandleObject>> objects;
};

Table& table() {
  static Table instance;
  return instance;
}

}  // namespace

void* registerHandle(std::unique_ptr<HandleObject> object) {
  void* handle = object.get();
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.objects.emplace(handle, std::move(object));
  return handle;
}

HandleObject* findHandle(const void* handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second.get();
}

bool closeHandle(const void* handle) {
  // Declared outside the locked block so the destructor runs after the mutex is released; one that
  // closes further handles would otherwise lock it twice.
  std::unique_ptr<HandleObject> doomed;
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
  }
  return true;
}

}  // namespace platform::win32::detail
