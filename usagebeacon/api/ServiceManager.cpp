/*
 * Starts the library and hands out trackers, while passing the switches on to the send service.
 * initialize fills the user properties and makes the session, and newTracker runs it with null
 * arguments when app_name is still absent. A tracker gets its session and debug flag copied in at
 * newTracker, but reads the user properties back through a callback at send time, so later changes
 * to them reach existing trackers. Trackers and properties have separate locks, and the setters
 * first update the manager's own copy of a switch and then the sender's.
 */
#include "usagebeacon/api/ServiceManager.h"


#include "platform/crypto/Digest.h"
#include "usagebeacon/base/Clock.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/base/Wide.h"
#include "usagebeacon/config/ServiceConfig.h"
#include "usagebeacon/send/HitRequestService.h"

namespace usagebeacon {
namespace {

// Counted in UTF-16 units, not bytes.
constexpr size_t kMaxPropertyText = 36;
// Counts the terminator, so getRegion writes at most 84 units of text. It cannot see the size of
// the caller's buffer.
constexpr size_t kRegionBuffer = 85;

struct NamedLevel {
  const char* name;
  uint8_t level;
};
// Names are compared exactly, case included. A setting that matches none of them leaves the log
// level as it was.
constexpr NamedLevel kLevels[] = {{"Error", kError}, {"Warn", kWarn}, {"Info", kInfo}, {"Verbose", kVerbose}};

const char* bit(bool flag) { return flag ? "1" : "0"; }

}  // namespace

ServiceManager::ServiceManager(ServiceConfig& config, HitRequestService& sender) : config_(config), sender_(sender) {}
ServiceManager::~ServiceManager() = default;

// A text of 36 units passes unchanged; one of 40 keeps its first 36, and both forms are logged.
// initialize applies this to values the library finds by itself, not to those the host passes in,
// and trackers reach it through their cut callback.
std::u16string ServiceManager::setUserpropertiesString(const std::u16string& text) {
  if (text.size() <= kMaxPropertyText) return text;
  const std::u16string cut = text.substr(0, kMaxPropertyText);
  writeLog(kInfo, u"ServiceManager::setUserpropertiesString origin name:" + text);
  writeLog(kInfo, u"ServiceManager::setUserpropertiesString changed name:" + cut);
  return cut;
}

// A null argument has its own meaning for each parameter: the cache folder stays as it is, the
// name and version come from the version block, and the app id and installer id are not stored.
// Running it again stores the properties anew but keeps the session.
void ServiceManager::initialize(const char16_t* cacheFolder, const char16_t* appName, const char16_t* appId,
                                const char16_t* appVersion, const char16_t* installerId) {
  if (cacheFolder) config_.setRootFolder(narrow(cacheFolder));
  debugFromSettings_ = config_.readDebugView();
  const std::string level = config_.readLogLevel();
  for (const auto& named : kLevels) {
    // fixLevel pins the level, so a later logstate::setLevel call cannot override what the
    // settings file chose.
    if (level == named.name) logstate::fixLevel(named.level);
  }
  // Logged after the level is applied, so the settings decide whether this line appears.
  if (cacheFolder) writeLog(kInfo, u"ServiceManager::initialize change cache folder:" + std::u16string(cacheFolder));

  // Held to the end, so getUserProperties on another thread sees the set before or after this run,
  // not half filled.
  std::lock_guard lock(propertiesMutex_);
  auto store = [&](const char16_t* key, const std::u16string& value, const std::u16string& log) {
    userProperties_.setParamString(key, value.c_str());
    writeLog(kInfo, log + value);
  };
  std::u16string productName, productVersion;
  // One missing value is enough to read the block, but only the missing one is used: with a name
  // given and a null version, productName is ignored.
  if (!appName || !appVersion) config_.readVersionBlock(productName, productVersion);
  store(u"app_name", appName ? std::u16string(appName) : setUserpropertiesString(productName),
        u"ServiceManager::initialize App name:");
  if (appId) store(u"app_id", appId, u"ServiceManager::initialize id:");
  store(u"app_version", appVersion ? std::u16string(appVersion) : setUserpropertiesString(productVersion),
        u"ServiceManager::initialize version:");
  if (installerId) store(u"app_installer_id", installerId, u"ServiceManager::initialize installer id:");
  store(u"operating_system_name", setUserpropertiesString(config_.getOsName()),
        u"ServiceManager::initialize operating_system_name:");
  store(u"operating_system_version", setUserpropertiesString(config_.getOsVersion()),
        u"ServiceManager::initialize operating_system_version:");
  store(u"os_architecture", setUserpropertiesString(config_.getArchitecture()),
        u"ServiceManager::initialize os_architecture :");

  // The session is made once per manager. Renewing it on a second call would split one run into
  // two sessions and restart the engagement time.
  if (sessionId_.empty()) {
    // A random 64-bit session id: two processes started together never share one.
    uint64_t random = 0;
    platform::crypto::randomBytes(&random, sizeof random);
    // The shift clears the top bit, so the cast cannot give a negative number: all 64 bits set
    // becomes 9223372036854775807.
    sessionId_ = wideNumber(static_cast<int64_t>(random >> 1));
    writeLog(kVerbose, u"ServiceManager::initialize sesionid:" + sessionId_);
    // 10,000 ticks of 100 ns make a millisecond, the unit Tracker::makePayload subtracts in.
    sessionStart_ = clockTicks() / 10000;
    writeLog(kInfo, "ServiceManager::initialize sesion time:" + std::to_string(sessionStart_));
  }
}

// Null is ignored. The merge waits for the lock, so it cannot fall in the middle of initialize
// storing its values.
void ServiceManager::setUserProperties(const GoogleAnalytics::ParameterMap* properties) {
  if (!properties) return;
  std::lock_guard lock(propertiesMutex_);
  userProperties_.merge(*properties);
}

// Returns a copy, so a tracker can build a hit from it without holding the lock.
GoogleAnalytics::ParameterMap ServiceManager::getUserProperties() {
  std::lock_guard lock(propertiesMutex_);
  return userProperties_.map();
}

// Returns null for a missing secret, a missing id or an id of the wrong form. The manager keeps
// ownership: the pointer is good until removeTracker is called for that id or the manager is
// destroyed. A second call with the same id returns the same tracker with its fields updated.
GoogleAnalytics::ITracker* ServiceManager::newTracker(const char16_t* apiSecret, const char16_t* measurementId,
                                                      const char16_t* userId, bool bDebugView) {
  // initialize stores app_name whatever its arguments, so its presence serves as the mark that
  // start-up has run. This comes before the parameter check, so even a refused call initializes
  // the library.
  if (getUserProperties().count(u"app_name") == 0) {
    initialize(nullptr, nullptr, nullptr, nullptr, nullptr);
    writeLog(kInfo, "ServiceManager::newTracker call initialize");
  }
  if (!apiSecret || !measurementId) {
    writeLog(kError, "ServiceManager::newTracker parameter error");
    return nullptr;
  }
  // Taken after initialize has returned, so this lock and propertiesMutex_ are not nested here.
  std::lock_guard lock(trackersMutex_);
  Tracker* tracker = nullptr;
  try {
    const std::u16string id = measurementId;
    // "G-" and then anything but a line break: the whole of "^G-.*$".
    const std::string text = narrow(id);
    // Searching backwards from position 0 can match only at the start, which makes rfind a prefix
    // test: "G-" alone passes, "XG-1" and "g-1" do not.
    if (text.rfind("G-", 0) != 0 || text.find_first_of("\r\n") != std::string::npos) {
      writeLog(kError, u"ServiceManager::newTracker regex_match error, mesaurementid : " + id);
      return nullptr;
    }
    for (auto& t : trackers_) {
      if (t->measurementId == id) tracker = t.get();
    }
    if (!tracker) {
      // Both callbacks capture this, so a tracker must not outlive the manager; keeping it in
      // trackers_ ensures that.
      trackers_.push_back(std::make_unique<Tracker>(TrackerServices{
          config_, sender_, [this] { return getUserProperties(); },
          [this](const std::u16string& text) { return setUserpropertiesString(text); }}));
      tracker = trackers_.back().get();
    }
    // From here on new and existing trackers are treated alike, so a repeated call can replace the
    // secret.
    tracker->apiSecret = apiSecret;
    tracker->measurementId = id;
    writeLog(kInfo, u"ServiceManager::newTracker mesaurementid : " + id);
    // A null user id keeps the one the tracker already has.
    if (userId) {
      tracker->userId = userId;
      writeLog(kVerbose, u"ServiceManager::newTracker userid : " + tracker->userId);
    }
    tracker->sessionId = sessionId_;
    tracker->sessionStart = sessionStart_;
    // The settings file wins over the caller: with debug view on there, passing false still gives
    // a debug tracker.
    if (debugFromSettings_) {
      tracker->debugView = true;
      writeLog(kInfo, "ServiceManager::newTracker bDebugView from ini");
    } else {
      tracker->debugView = bDebugView;
      writeLog(kInfo, "ServiceManager::newTracker bDebugView from parameter");
    }
  } catch (...) {
    // Exceptions stop here instead of reaching the host. The result is null if the tracker had not
    // yet been found or made.
    writeLog(kError, "ServiceManager::newTracker Exception");
  }
  return tracker;
}

// Destroys the tracker, so the host must have stopped using its pointer. newTracker keeps ids
// unique, so the first match is the one to remove.
void ServiceManager::removeTracker(const char16_t* measurementId) {
  if (!measurementId) return;
  std::lock_guard lock(trackersMutex_);
  for (auto it = trackers_.begin(); it != trackers_.end(); ++it) {
    if ((*it)->measurementId == measurementId) {
      trackers_.erase(it);
      return;
    }
  }
}

// The caller gets no result; a timeout shows in the log alone. No manager lock is held during the
// wait, so other threads can still create trackers.
void ServiceManager::dispatch(int timeoutMs) {
  // Each call waits for the completion of its own dispatch.
  TaskHandle done = sender_.dispatch();
  if (done->waitFor(timeoutMs)) {
    writeLog(kInfo, "ServiceManager::dispatch completed");
  } else {
    writeLog(kInfo, "ServiceManager::dispatch timeout");
  }
}

// The change is logged only when the value differs, but the sender is told on each call.
void ServiceManager::setOptOut(bool optOut) {
  if (optOut != optOut_) writeLog(kInfo, std::string("ServiceManager::setOptOut : change optout : ") + bit(optOut));
  optOut_ = optOut;
  sender_.setOptOut(optOut);
}

// Null is ignored. Both overloads write optOut_, so getOptOut reports the value last set through
// either of them.
void ServiceManager::setOptOut(bool optOut, const char16_t* measurementId) {
  if (!measurementId) return;
  if (optOut != optOut_) {
    writeLog(kInfo, u"ServiceManager::setOptOut : change optout : " + wide(bit(optOut)) +
                        u" with mesaurementid = " + std::u16string(measurementId));
  }
  optOut_ = optOut;
  sender_.setOptOut(optOut, measurementId);
}

void ServiceManager::setDryRun(bool dryRun) {
  if (dryRun != dryRun_) writeLog(kInfo, std::string("ServiceManager::setDryRun : change dryrun : ") + bit(dryRun));
  dryRun_ = dryRun;
  sender_.dryRun = dryRun;
}

void ServiceManager::setDispatchInterval(int seconds) {
  if (seconds != dispatchInterval_) {
    writeLog(kInfo, "ServiceManager::setDispatchInterval : change dispatchinterval : " + std::to_string(seconds));
  }
  dispatchInterval_ = seconds;
  // Compared with the sender's own interval, not the manager's copy, so setting the value already
  // in force does not restart a running timer.
  if (sender_.dispatchInterval != seconds) {
    sender_.dispatchInterval = seconds;
    sender_.startTimer(true);
  }
}

void ServiceManager::setLicenseAgreement(bool agreed) {
  if (agreed != licenseAgreement_) {
    writeLog(kInfo, std::string("ServiceManager::setLicenseAgreement : change agreement : ") + bit(agreed));
  }
  licenseAgreement_ = agreed;
  sender_.licenseAgreement = agreed;
}

// A null id asks for the total instead of the count of one measurement id.
int ServiceManager::getCount(const char16_t* measurementId) {
  const int count = measurementId ? sender_.getCount(measurementId) : sender_.getTotalCount();
  writeLog(kInfo, "ServiceManager::getCount " + std::to_string(count));
  return count;
}

bool ServiceManager::hasPendingTasks() { return sender_.hasPendingTasks(); }

// The buffer must have room for 85 units. The text is what a newly built ServiceConfig gives as
// the language, not a value held by config_.
bool ServiceManager::getRegion(char16_t* buffer) {
  if (!buffer) {
    writeLog(kError, "ServiceManager::getRegion parameter error");
    return false;
  }
  ServiceConfig fresh;
  std::u16string region = fresh.getLanguage();
  // Leaves room for the terminator: a text of 100 units is cut to 84, and the zero goes to index
  // 84.
  if (region.size() >= kRegionBuffer) region.resize(kRegionBuffer - 1);
  std::copy(region.begin(), region.end(), buffer);
  buffer[region.size()] = u'\0';
  writeLog(kInfo, u"ServiceManager::getRegion region : " + region);
  return true;
}

}  // namespace usagebeacon
