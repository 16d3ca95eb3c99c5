/*
 * Reports whether a network interface other than loopback is up and running, unless a scope has
 * forced the answer.
 */
#include "platform/net/Network.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <atomic>

namespace platform::net {
namespace {
// -1: ask the system; 0 or 1: the answer a test chose.
std::atomic<int> gForced{-1};
}  // namespace

// Keeping the earlier value lets scopes nest, provided they end in reverse order.
ScopedNetworkState::ScopedNetworkState(bool alive) : previous_(gForced.exchange(alive ? 1 : 0)) {}
ScopedNetworkState::~ScopedNetworkState() { gForced = previous_; }

bool isNetworkAlive() {
  if (const int forced = gForced.load(); forced >= 0) return forced == 1;
  ifaddrs* list = nullptr;
  // An unreadable interface list counts as no network.
  if (::getifaddrs(&list) != 0) return false;
  bool alive = false;
  for (ifaddrs* it = list; it != nullptr && !alive; it = it->ifa_next) {
    const unsigned flags = it->ifa_flags;
    alive = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  }
  ::freeifaddrs(list);
  return alive;
}

}  // namespace platform::net
