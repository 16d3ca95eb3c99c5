#pragma once
// The machine's total physical memory, from which the split threshold of
// large pictures is chosen. A test states another machine's memory for the
// life of a ScopedMachineMemory.
#include <cstdint>
#include <optional>

namespace orvane::sdk::rendering::images {

// 0 when the system does not tell.
uint64_t machineMemoryBytes();

class ScopedMachineMemory {
 public:
  explicit ScopedMachineMemory(uint64_t bytes);
  ~ScopedMachineMemory();
  ScopedMachineMemory(const ScopedMachineMemory&) = delete;
  ScopedMachineMemory& operator=(const ScopedMachineMemory&) = delete;

 private:
  std::optional<uint64_t> previous_;
};

}  // namespace orvane::sdk::rendering::images
