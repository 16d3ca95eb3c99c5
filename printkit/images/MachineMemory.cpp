#include "printkit/images/MachineMemory.h"

#include <mutex>

#include "platform/system/SystemInfo.h"
#include "printkit/base/SdkLogger.h"

namespace orvane::sdk::rendering::images {

namespace {

constexpr const char* kLogSource = "images/MachineMemory.cpp";

std::mutex overrideMutex;
std::optional<uint64_t> stated;

}  // namespace

uint64_t machineMemoryBytes() {
  {
    std::lock_guard lock(overrideMutex);
    if (stated) return *stated;
  }
  if (auto bytes = platform::system::physicalMemoryBytes()) return *bytes;
  KREL_LOG(kError, "GetMemorySize ERROR(GlobalMemoryStatusEx)");
  return 0;
}

ScopedMachineMemory::ScopedMachineMemory(uint64_t bytes) {
  std::lock_guard lock(overrideMutex);
  previous_ = stated;
  stated = bytes;
}

ScopedMachineMemory::~ScopedMachineMemory() {
  std::lock_guard lock(overrideMutex);
  stated = previous_;
}

}  // namespace orvane::sdk::rendering::images
