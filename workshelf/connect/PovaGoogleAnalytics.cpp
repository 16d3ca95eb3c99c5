/*
 * Passes usage hits, given as JSON text, to the analytics client through one manager and tracker.
 * send() reads the stored consent each time: without it the hit is dropped and a running client is
 * opted out, with it the client is initialised if needed and opted in before the hit is built.
 * mutex_ guards the manager, the tracker and the flag.
 */
#include "workshelf/connect/PovaGoogleAnalytics.h"

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/text/BoundedJson.h"
#include "platform/text/Utf.h"
#include "usagebeacon/base/UsageBeacon.h"
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/base/Preferences.h"

namespace orvane::workshelf::connect {

namespace ga = GoogleAnalytics;
using json = nlohmann::json;

namespace {
constexpr char kSource[] = "PovaGoogleAnalytics.cpp";
// The client takes UTF-16 pointers, so the returned string must live until the call that uses it
// is over.
std::u16string wide(const std::string& text) { return platform::text::utf8ToUtf16(text); }
}  // namespace

PovaGoogleAnalytics::PovaGoogleAnalytics() { WS_LOG(kSource, 2, "PovaGoogleAnalytics::constructor"); }

PovaGoogleAnalytics& PovaGoogleAnalytics::getInstance() {
  static PovaGoogleAnalytics wrapper;
  return wrapper;
}

void PovaGoogleAnalytics::Initialize() {
  std::lock_guard<std::mutex> lock(mutex_);
  initializeLocked();
}

// The caller holds mutex_. Locking it here again would deadlock, which is why Initialize() is only
// a locking shell around this.
void PovaGoogleAnalytics::initializeLocked() {
  if (initialised_) {
    WS_LOG(kSource, 2, "PovaGoogleAnalytics::Initialize skip");
    return;
  }
  WS_LOG(kSource, 2, "PovaGoogleAnalytics::Initialize start");
  const InitSettings& settings = InitSettings::getInstance();
  manager_ = ga::IServiceManager::getInstance();
  const std::u16string folder = wide(getDataRootDirectory() + "/ga");
  const std::u16string name = wide(settings.applicationName);
  const std::u16string version = wide(settings.appVersion);
  manager_->initialize(folder.c_str(), name.c_str(), u"", version.c_str(), u"1.0.0");
  const std::u16string secret = wide(settings.getString("apiSecret"));
  const std::u16string measurement = wide(settings.getString("mesaurementId"));
  tracker_ = manager_->newTracker(secret.c_str(), measurement.c_str(), nullptr, false);
  // Set even when newTracker gave null, which is why send() tests tracker_ itself.
  initialised_ = true;
  WS_LOG(kSource, 2, "PovaGoogleAnalytics::Initialize end");
}

void PovaGoogleAnalytics::send(const std::string& params) {
  // Both texts must match exactly; any other value counts as no consent.
  const bool consent = getPreference("canResearchUsageStatus") == "true" && getPreference("stopCollect") == "false";
  std::lock_guard<std::mutex> lock(mutex_);
  if (!consent) {
    WS_LOG(kSource, 2, "PovaGoogleAnalytics::skip start");
    // A client not yet initialised is left alone, not started just to be opted out. The flags are
    // read first and set only where they differ.
    if (initialised_) {
      if (!manager_->getOptOut()) manager_->setOptOut(true);
      if (manager_->getLicenseAgreement()) manager_->setLicenseAgreement(false);
    }
    WS_LOG(kSource, 2, "PovaGoogleAnalytics::skip end");
    return;
  }
  WS_LOG(kSource, 2, "PovaGoogleAnalytics::send");
  initializeLocked();
  if (manager_->getOptOut()) manager_->setOptOut(false);
  if (!manager_->getLicenseAgreement()) manager_->setLicenseAgreement(true);
  const json hit = platform::text::parseJson(params);
  // Text that is no object or has no string type is dropped without an error.
  if (!hit.is_object() || !hit.contains("type") || !hit["type"].is_string() || tracker_ == nullptr) return;
  const std::string type = hit["type"];
  if (type == "screen") {
    // The first lookup accepts a value of any kind; asking directly for a string would throw if
    // screenName were, say, 5. Such a value gives an empty name.
    const std::u16string screen = wide(hit.value("screenName", json("")).is_string() ? hit.value("screenName", "") : "");
    ga::HitBuilders::ScreenViewBuilder builder(screen.c_str(), u"");
    tracker_->send(builder.build(), nullptr);
    WS_LOG(kSource, 2, "PovaGoogleAnalytics::send screen\n");
  } else if (type == "event") {
    auto builder = std::make_unique<ga::HitBuilders::ParameterBuilder>();
    // Every member is offered as a parameter, "type" included; null, array and object values match
    // no branch and are skipped.
    for (const auto& [key, value] : hit.items()) {
      const std::u16string name = wide(key);
      if (value.is_string()) {
        builder->setParamString(name.c_str(), wide(value.get<std::string>()).c_str());
      } else if (value.is_boolean()) {
        const bool flag = value.get<bool>();
        builder->setParamBoolean(name.c_str(), &flag);
      } else if (value.is_number()) {
        // Fractions are cut toward zero: 2.9 is sent as 2 and -2.9 as -2.
        const int64_t number = value.is_number_float() ? static_cast<int64_t>(value.get<double>()) : value.get<int64_t>();
        builder->setParamNumber(name.c_str(), &number);
      }
    }
    tracker_->send(builder->build(), nullptr);
    WS_LOG(kSource, 2, "PovaGoogleAnalytics::send parameter\n");
  }
}

void PovaGoogleAnalytics::terminate() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without initialisation there is nothing to shut down.
  if (initialised_) ga::IServiceManager::shutDown();
}

void PovaGoogleAnalytics::removeCollectedData() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Opting out needs the manager, so the client is initialised here even without consent. A later
  // send() with consent lifts the opt-out again.
  initializeLocked();
  manager_->setOptOut(true);
}

}  // namespace orvane::workshelf::connect
