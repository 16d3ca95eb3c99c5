#pragma once
// What the printer manager's source files share: the request arguments
// and the registry folder's lock.
#include <optional>
#include <string>

#include "platform/fs/FolderLock.h"
#include "printkit/printer/registry/PrinterManager.h"

namespace orvane::sdk::rendering::printer {

// The text member `key` of a request argument; nullopt when the argument is
// not JSON (the parser logs it) or the member is missing or not a text.
std::optional<std::string> argumentText(const std::string& argument, const char* key);

// Held while an operation writes the registry files; nested operations share
// the lock the outermost one took.
class CPrinterManager::RegistryLock {
 public:
  explicit RegistryLock(CPrinterManager& manager);
  ~RegistryLock();
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

 private:
  CPrinterManager& manager_;
};

}  // namespace orvane::sdk::rendering::printer
