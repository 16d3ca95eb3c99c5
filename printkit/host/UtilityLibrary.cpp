/*
 * Opens the library once, under call_once, from the folder that holds the address of a static in
 * this code; a failed open is not tried again, and later lookups yield null.
 */
#include "printkit/host/UtilityLibrary.h"

namespace orvane::sdk::rendering::wrapper {

void* UtilityLibrary::symbol(const char* name) {
  std::call_once(once_, [this] {
    static const char inThisLibrary = 0;
    const std::string folder = platform::dynlib::folderOfAddress(&inThisLibrary);
    if (!folder.empty()) library_.open(folder + "/" + fileName_);
  });
  return library_.isOpen() ? library_.symbol(name) : nullptr;
}

}  // namespace orvane::sdk::rendering::wrapper
