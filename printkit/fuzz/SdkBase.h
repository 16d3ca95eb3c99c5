#pragma once
// The SDK's base folder of a fuzz run: a folder of this run (FuzzFiles.h),
// made the base before the first input.
#include <filesystem>

#include "platform/fuzz/FuzzFiles.h"
#include "printkit/base/ApplicationContext.h"

namespace fuzzfiles {

inline const std::filesystem::path& sdkBase(const char* name) {
  static const std::filesystem::path made = [name] {
    const std::filesystem::path& folder = runFolder(name);
    orvane::sdk::rendering::CApplicationContext::getInstance().setBasePath(folder.string());
    return folder;
  }();
  return made;
}

}  // namespace fuzzfiles
