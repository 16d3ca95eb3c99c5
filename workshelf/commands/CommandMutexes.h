#pragma once
// The two command mutexes the dispatcher takes by the table's lock column: the
// works mutex for the commands that save, list, delete or finish works and
// check SVGs, the preference mutex for the preference commands.
#include <mutex>

namespace orvane::workshelf {

std::mutex& worksMutex();
std::mutex& preferenceMutex();

}  // namespace orvane::workshelf
