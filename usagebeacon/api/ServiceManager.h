/*
 * Holds the state behind the host's interface and decides how it is shared between threads. The
 * switches are atomics, so their getters take no lock, while the trackers and the user properties
 * each have a mutex.
 */
#pragma once
// The one implementation of IServiceManager: the library-wide switches
// (opt-out, dry run, interval, consent), mirrored into the send service, the
// user properties that go with every hit, the session, and one tracker per
// measurement id.
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "usagebeacon/api/Tracker.h"
#include "usagebeacon/base/UsageBeacon.h"

namespace usagebeacon {

class ServiceConfig;
class HitRequestService;

class ServiceManager : public GoogleAnalytics::IServiceManager {
 public:
  ServiceManager(ServiceConfig& config, HitRequestService& sender);
  ~ServiceManager() override;

  void initialize(const char16_t* cacheFolder, const char16_t* appName, const char16_t* appId,
                  const char16_t* appVersion, const char16_t* installerId) override;
  void setUserProperties(const GoogleAnalytics::ParameterMap* properties) override;
  GoogleAnalytics::ParameterMap getUserProperties() override;
  GoogleAnalytics::ITracker* newTracker(const char16_t* apiSecret, const char16_t* measurementId,
                                        const char16_t* userId, bool bDebugView) override;
  void removeTracker(const char16_t* measurementId) override;
  void dispatch(int timeoutMs) override;
  bool getOptOut() override { return optOut_; }
  void setOptOut(bool optOut, const char16_t* measurementId) override;
  void setOptOut(bool optOut) override;
  bool getDryRun() override { return dryRun_; }
  void setDryRun(bool dryRun) override;
  int getDispatchInterval() override { return dispatchInterval_; }
  void setDispatchInterval(int seconds) override;
  bool getLicenseAgreement() override { return licenseAgreement_; }
  void setLicenseAgreement(bool agreed) override;
  int getCount(const char16_t* measurementId) override;
  bool hasPendingTasks() override;
  bool getRegion(char16_t* buffer) override;

  std::u16string setUserpropertiesString(const std::u16string& text);

 private:
  // Neither reference is owned. Both objects must outlive the manager and its trackers, which are
  // handed the same references.
  ServiceConfig& config_;
  HitRequestService& sender_;
  // The constructor does not push these four starting values to the sender; it hears of a switch
  // when the setter runs.
  std::atomic<bool> optOut_{true};
  // In seconds.
  std::atomic<int> dispatchInterval_{120};
  std::atomic<bool> dryRun_{false};
  std::atomic<bool> licenseAgreement_{false};
  // Guards trackers_.
  std::recursive_mutex trackersMutex_;
  // Each tracker has its own allocation, so the raw pointers given to the host stay valid while
  // other trackers come and go.
  std::list<std::unique_ptr<Tracker>> trackers_;
  // Guards userProperties_; initialize also holds it while it makes the session.
  std::recursive_mutex propertiesMutex_;
  SDKParameterBuilder userProperties_;
  // Empty until initialize has made the session, which is how it knows to make one.
  std::u16string sessionId_;
  // Milliseconds since 1970, copied to each tracker with the id.
  int64_t sessionStart_ = 0;
  // Read from the settings by initialize; when true it overrides the bDebugView argument of
  // newTracker.
  bool debugFromSettings_ = false;
};

}  // namespace usagebeacon
