#include "usagebeacon/api/Beacon.h"

#include "platform/crypto/Digest.h"
#include "usagebeacon/base/Clock.h"
#include "usagebeacon/base/Log.h"

namespace usagebeacon {

Beacon& Beacon::process() {
  static Beacon owner;
  return owner;
}

// Statics end in the reverse order of their making, and the owner's end
// joins the threads: so what the threads use is made before the owner is
// complete, and ends after it. That is the log and the clock, and the crypto
// provider of the posts, whose clean-up at exit is registered at its set-up.
Beacon::Beacon() {
  platform::crypto::setUpProvider();
  logstate::setDefaultPath([this] { return config_.defaultLogPath(); });
  clockTicks();
}

Beacon::~Beacon() {
  shutDown();
  logstate::setDefaultPath({});
}

}  // namespace usagebeacon

GoogleAnalytics::IServiceManager* GoogleAnalytics::IServiceManager::getInstance() {
  return &usagebeacon::Beacon::process().manager();
}

void GoogleAnalytics::IServiceManager::shutDown() { usagebeacon::Beacon::process().shutDown(); }
