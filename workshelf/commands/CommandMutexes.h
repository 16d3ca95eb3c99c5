#pragma once
// The two command mutexes: W for the works-store, download and cloud-list
// commands, P for the preference commands (and whoever else writes preferences).
#include <mutex>

namespace orvane::workshelf {

std::mutex& worksMutex();
std::mutex& preferenceMutex();

}  // namespace orvane::workshelf
