// The library's process-wide objects, made at load and gone at unload in
// the reverse order: the manager, then the send service (which joins its
// timer and pool threads), then the configuration the log still reads.
#include "usagebeacon/api/ServiceManager.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/config/ServiceConfig.h"
#include "usagebeacon/send/HitRequestService.h"

namespace usagebeacon {
namespace {

struct Beacon {
  ServiceConfig config;
  HitRequestService sender{config};
  ServiceManager manager{config, sender};
  Beacon() {
    logstate::setDefaultPath([this] { return config.defaultLogPath(); });
  }
  ~Beacon() { logstate::setDefaultPath({}); }
};

Beacon gBeacon;

}  // namespace
}  // namespace usagebeacon

GoogleAnalytics::IServiceManager* GoogleAnalytics::IServiceManager::getInstance() {
  return &usagebeacon::gBeacon.manager;
}
