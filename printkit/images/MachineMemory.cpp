/*
 * Answers the memory size from a stated value when one is set and otherwise from the system; the
 * scoped object sets that shared value and later puts the old one back.
 */
#include "printkit/images/MachineMemory.h"

#include <mutex>
#include <utility>

#include "platform/system/SystemInfo.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/state/SdkState.h"

namespace orvane::sdk::rendering::images {

namespace {

constexpr const char* kLogSource = "images/MachineMemory.cpp";

// The memory a test states, a part of the SDK's state.
struct StatedMemory {
  std::mutex mutex;
  std::optional<uint64_t> bytes;
};

StatedMemory& stated() { return state::SdkState::process().part<StatedMemory>(); }

}  // namespace

uint64_t machineMemoryBytes() {
  {
    StatedMemory& s = stated();
    // The lock covers only the stated value and is released before the system is asked.
    std::lock_guard lock(s.mutex);
    if (s.bytes) return *s.bytes;
  }
  if (auto bytes = platform::system::physicalMemoryBytes()) return *bytes;
  KREL_LOG(kError, "GetMemorySize ERROR(GlobalMemoryStatusEx)");
  return 0;
}

ScopedMachineMemory::ScopedMachineMemory(uint64_t bytes) {
  StatedMemory& s = stated();
  std::lock_guard lock(s.mutex);
  // The former value is kept so that nested scopes restore correctly when they end in reverse
  // order.
  previous_ = std::exchange(s.bytes, bytes);
}

ScopedMachineMemory::~ScopedMachineMemory() {
  StatedMemory& s = stated();
  std::lock_guard lock(s.mutex);
  s.bytes = previous_;
}

}  // namespace orvane::sdk::rendering::images
