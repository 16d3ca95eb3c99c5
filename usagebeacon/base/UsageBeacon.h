#pragma once
// The public surface of usagebeacon: the service manager, its trackers, the
// log settings and the hit builders. Host and library are built with one
// compiler and standard library, since maps and texts cross by reference.
//
// Wide texts are UTF-16 (char16_t), so every length and limit counts UTF-16
// units. Builder values follow one convention: a text is stored inside double
// quotes (unescaped), a number or boolean bare.
#include <cstdint>
#include <string>
#include <unordered_map>

#define USAGEBEACON_EXPORT __attribute__((visibility("default")))

namespace GoogleAnalytics {

using ParameterMap = std::unordered_map<std::u16string, std::u16string>;

enum class LogLevel : uint8_t { Error = 1, Warn = 2, Info = 3, Verbose = 4 };

class USAGEBEACON_EXPORT ILogger {
 public:
  virtual ~ILogger();
  // Ignored once the settings file has fixed the level.
  static void setLogLevel(LogLevel level);
  // 0 keeps the limit (50 MiB unless set).
  static void setLogSize(unsigned int bytes);
  // Null keeps the path.
  static void setLogFile(const std::u16string* path);
};

class USAGEBEACON_EXPORT ITracker {
 public:
  ITracker() = default;
  ITracker(const ITracker&) = default;
  ITracker& operator=(const ITracker&) = default;
  virtual ~ITracker();
  // True when the send queue has the hit on disk (or dropped it because the
  // user opted out); false when it was refused, never taken and then lost.
  virtual bool send(const ParameterMap* parameters, const ParameterMap* userProperties) = 0;
  virtual void setSampleRate(double percent) = 0;
};

class USAGEBEACON_EXPORT IServiceManager {
 public:
  IServiceManager() = default;
  IServiceManager(const IServiceManager&) = default;
  IServiceManager& operator=(const IServiceManager&) = default;
  virtual ~IServiceManager();
  // The one manager of the process; valid while the library is loaded.
  static IServiceManager* getInstance();
  // Ends the library's work before the host exits or unloads it: the timer
  // stops, posts in flight end at their next step, and every thread of the
  // library is joined when it returns. Hits not sent stay on disk for the
  // next run; the library may still be used afterwards.
  static void shutDown();

  virtual void initialize(const char16_t* cacheFolder, const char16_t* appName, const char16_t* appId,
                          const char16_t* appVersion, const char16_t* installerId) = 0;
  virtual void setUserProperties(const ParameterMap* properties) = 0;
  virtual ParameterMap getUserProperties() = 0;
  virtual ITracker* newTracker(const char16_t* apiSecret, const char16_t* measurementId, const char16_t* userId,
                               bool bDebugView) = 0;
  virtual void removeTracker(const char16_t* measurementId) = 0;
  // Below 1: waits for the whole dispatch, which ends within a minute.
  virtual void dispatch(int timeoutMs) = 0;
  virtual bool getOptOut() = 0;
  virtual void setOptOut(bool optOut, const char16_t* measurementId) = 0;
  virtual void setOptOut(bool optOut) = 0;
  virtual bool getDryRun() = 0;
  virtual void setDryRun(bool dryRun) = 0;
  virtual int getDispatchInterval() = 0;
  virtual void setDispatchInterval(int seconds) = 0;
  virtual bool getLicenseAgreement() = 0;
  virtual void setLicenseAgreement(bool agreed) = 0;
  // Null: the sum over every measurement id.
  virtual int getCount(const char16_t* measurementId) = 0;
  virtual bool hasPendingTasks() = 0;
  // The buffer holds at least 85 characters.
  virtual bool getRegion(char16_t* buffer) = 0;
};

namespace HitBuilders {

class USAGEBEACON_EXPORT DictionaryBuilder {
 public:
  DictionaryBuilder() = default;
  DictionaryBuilder(const DictionaryBuilder& other) = default;
  DictionaryBuilder& operator=(const DictionaryBuilder& other);
  virtual ~DictionaryBuilder();
  // The builder's own map; valid while the builder lives.
  virtual ParameterMap* build();

 protected:
  void set(const std::u16string& key, const std::u16string* text);
  void set(const std::u16string& key, const std::u16string& text);
  void set(const std::u16string& key, const int64_t* number);
  void set(const std::u16string& key, const double* number);
  void set(const std::u16string& key, const bool* flag);
  void set(const ParameterMap& pairs);

  ParameterMap map_;
};

class USAGEBEACON_EXPORT ScreenViewBuilder : public DictionaryBuilder {
 public:
  ScreenViewBuilder(const char16_t* screen, const char16_t* location);
  ScreenViewBuilder(const ScreenViewBuilder&) = default;
  ScreenViewBuilder& operator=(const ScreenViewBuilder&) = default;
  ~ScreenViewBuilder() override;
  ParameterMap* build() override;
};

class USAGEBEACON_EXPORT EventBuilder : public DictionaryBuilder {
 public:
  EventBuilder(const char16_t* category, const char16_t* action, const char16_t* label, const int64_t* value);
  EventBuilder(const EventBuilder&) = default;
  EventBuilder& operator=(const EventBuilder&) = default;
  ~EventBuilder() override;
  ParameterMap* build() override;
};

class USAGEBEACON_EXPORT TimingBuilder : public DictionaryBuilder {
 public:
  TimingBuilder(const char16_t* category, const int64_t* value, const char16_t* name, const char16_t* label);
  TimingBuilder(const TimingBuilder&) = default;
  TimingBuilder& operator=(const TimingBuilder&) = default;
  ~TimingBuilder() override;
  ParameterMap* build() override;
};

class USAGEBEACON_EXPORT ParameterBuilder : public DictionaryBuilder {
 public:
  ParameterBuilder() = default;
  ParameterBuilder(const ParameterBuilder&) = default;
  ParameterBuilder& operator=(const ParameterBuilder&) = default;
  ~ParameterBuilder() override;
  ParameterMap* build() override;
  virtual void setParamString(const char16_t* key, const char16_t* value);
  virtual void setParamNumber(const char16_t* key, const int64_t* value);
  virtual void setParamBoolean(const char16_t* key, const bool* value);
};

}  // namespace HitBuilders
}  // namespace GoogleAnalytics

// The library's own working sets (user properties, a tracker's common members,
// a hit's parameters); not exported.
class SDKParameterBuilder : public GoogleAnalytics::HitBuilders::ParameterBuilder {
 public:
  SDKParameterBuilder() = default;
  explicit SDKParameterBuilder(const GoogleAnalytics::ParameterMap& pairs) { set(pairs); }
  ~SDKParameterBuilder() override;
  void merge(const GoogleAnalytics::ParameterMap& pairs) { set(pairs); }
  const GoogleAnalytics::ParameterMap& map() const { return map_; }
};
