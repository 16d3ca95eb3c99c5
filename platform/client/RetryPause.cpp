#include "platform/client/RetryPause.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform::client {

void WaitOrCancel(int32_t milliseconds, const std::function<bool()>& cancel) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until && !(cancel && cancel()))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int32_t>(10, milliseconds)));
}

}  // namespace platform::client
