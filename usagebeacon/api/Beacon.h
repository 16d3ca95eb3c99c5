#pragma once
// The one owner of the library's process-wide state: the configuration, the
// send service and the manager, made together on the first use of the
// library. Its threads (the send service's timer and posts) are ended by
// shutDown, which the host calls before it exits or unloads the library
// (IServiceManager::shutDown); the owner's own end, at exit or unload, does
// the same for a host that did not.
#include "usagebeacon/api/ServiceManager.h"
#include "usagebeacon/config/ServiceConfig.h"
#include "usagebeacon/send/HitRequestService.h"

namespace usagebeacon {

class Beacon {
 public:
  static Beacon& process();

  ServiceConfig& config() { return config_; }
  HitRequestService& sender() { return sender_; }
  ServiceManager& manager() { return manager_; }
  // Joins every thread of the library; they start again when work comes.
  void shutDown() { sender_.shutDown(); }

  Beacon(const Beacon&) = delete;
  Beacon& operator=(const Beacon&) = delete;

 private:
  Beacon();
  ~Beacon();

  ServiceConfig config_;
  HitRequestService sender_{config_};
  ServiceManager manager_{config_, sender_};
};

}  // namespace usagebeacon
