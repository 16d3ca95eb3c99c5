#include "printkit/state/SdkState.h"

namespace orvane::sdk::rendering::state {

SdkState& SdkState::process() {
  static SdkState owner;
  return owner;
}

void SdkState::end(std::type_index type) {
  Owned ending(nullptr, [](void*) {});
  {
    std::lock_guard guard(mutex_);
    for (auto it = parts_.begin(); it != parts_.end(); ++it) {
      if (it->type != type) continue;
      ending = std::move(it->object);
      parts_.erase(it);
      break;
    }
  }
  // Outside the lock: a part ending may reach the others.
  ending.reset();
}

SdkState::~SdkState() {
  // Each part has ended before (its own end runs first); what a part's end
  // made again ends here, the last first.
  while (!parts_.empty()) {
    Owned last = std::move(parts_.back().object);
    parts_.pop_back();
    last.reset();
  }
}

}  // namespace orvane::sdk::rendering::state
