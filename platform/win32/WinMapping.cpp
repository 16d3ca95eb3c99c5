/*
 * Serves file mappings from zero-filled heap blocks. Mapping handles and mapped views each hold a
 * shared reference to their block, while the name table holds a weak one, so a name alone keeps
 * nothing alive. One mutex guards both tables. Creating finds or makes a block, mapping returns a
 * pointer straight into its bytes, and unmapping looks the block up again by that pointer.
 */
#include "platform/win32/WinMapping.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/HandleTable.h"

namespace platform::win32 {
namespace {

struct Block {
  std::u16string name;
  std::vector<BYTE> bytes;
  bool writable = true;
};

struct MappingObject : detail::HandleObject {
  std::shared_ptr<Block> block;
};

struct Blocks {
  std::mutex mutex;
  std::map<std::u16string, std::weak_ptr<Block>> named;
  std::map<const void*, std::shared_ptr<Block>> views;  // by base address
};

Blocks& blocks() {
  static Blocks instance;
  return instance;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                          DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  if (hFile != INVALID_HANDLE_VALUE || dwMaximumSizeHigh != 0 || dwMaximumSizeLow == 0 ||
      (flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Blocks& b = blocks();
  auto object = std::make_unique<MappingObject>();
  // Kept aside and set after the handle is registered, so a caller can tell a new block from an
  // existing one even though both return a handle.
  DWORD lastError = ERROR_SUCCESS;
  {
    std::lock_guard lock(b.mutex);
    const std::u16string name = lpName != nullptr ? std::u16string(lpName) : std::u16string();
    if (!name.empty()) {
      auto it = b.named.find(name);
      // Yields null once the last handle and view are gone; the stale entry is then overwritten
      // below with a fresh block.
      if (it != b.named.end()) object->block = it->second.lock();
    }
    // An existing block keeps its own size and protection; the ones requested now are ignored.
    if (object->block) {
      lastError = ERROR_ALREADY_EXISTS;
    } else {
      object->block = std::make_shared<Block>();
      object->block->name = name;
      // The vector must not be resized after this, because views point directly into it.
      object->block->bytes.assign(dwMaximumSizeLow, 0);
      object->block->writable = flProtect == PAGE_READWRITE;
      if (!name.empty()) b.named[name] = object->block;
    }
  }
  HANDLE handle = detail::registerHandle(std::move(object));
  SetLastError(lastError);
  return handle;
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  auto* object = detail::findHandleAs<MappingObject>(hFileMappingObject);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const std::shared_ptr<Block>& block = object->block;
  const bool wantsWrite = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
  // The offset is checked first so the subtraction cannot wrap. In a block of 4096 bytes, offset
  // 4000 leaves 96, so asking for 97 fails.
  if (dwFileOffsetHigh != 0 || dwFileOffsetLow > block->bytes.size() ||
      dwNumberOfBytesToMap > block->bytes.size() - dwFileOffsetLow || (wantsWrite && !block->writable)) {
    SetLastError(wantsWrite && !block->writable ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BYTE* base = block->bytes.data() + dwFileOffsetLow;
  Blocks& b = blocks();
  std::lock_guard lock(b.mutex);
  // This reference keeps the bytes valid after the mapping handle is closed.
  b.views[base] = block;
  return base;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
  Blocks& b = blocks();
  // Declared before the lock, so it is destroyed after the mutex is released.
  std::shared_ptr<Block> last;  // released outside the lock
  std::lock_guard lock(b.mutex);
  auto it = b.views.find(lpBaseAddress);
  if (it == b.views.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  last = std::move(it->second);
  b.views.erase(it);
  return 1;
}

namespace detail {

bool writeNamedBlock(const std::u16string& name, const void* bytes, size_t size) {
  Blocks& b = blocks();
  std::lock_guard lock(b.mutex);
  auto it = b.named.find(name);
  if (it == b.named.end()) return false;
  // Holds the block for the length of the copy; an expired name counts as no block.
  std::shared_ptr<Block> block = it->second.lock();
  if (!block || size > block->bytes.size()) return false;
  std::memcpy(block->bytes.data(), bytes, size);
  return true;
}

}  // namespace detail

}  // namespace platform::win32
