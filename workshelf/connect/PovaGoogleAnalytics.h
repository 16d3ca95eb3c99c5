#pragma once
// The data manager's gateway to usagebeacon: hits from script sent with the
// user's consent, and the collected data removed on request.
#include <mutex>
#include <string>

namespace GoogleAnalytics {
class IServiceManager;
class ITracker;
}  // namespace GoogleAnalytics

namespace orvane::workshelf::connect {

class PovaGoogleAnalytics {
 public:
  static PovaGoogleAnalytics& getInstance();
  void Initialize();
  // A screen view or an event from the sendGA parameter text.
  void send(const std::string& params);
  // Opts out, which makes the library discard what it collected.
  void removeCollectedData();
  // Ends the analytics library's threads before the data manager is unloaded;
  // hits not sent stay on disk for the next run.
  void terminate();

 private:
  PovaGoogleAnalytics();
  void initializeLocked();
  // One mutex for the start and every call on the tracker: the tracker's
  // send is not safe against a second send at the same time.
  std::mutex mutex_;
  bool initialised_ = false;
  GoogleAnalytics::IServiceManager* manager_ = nullptr;
  GoogleAnalytics::ITracker* tracker_ = nullptr;
};

}  // namespace orvane::workshelf::connect
