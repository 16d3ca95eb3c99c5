#pragma once
// The library's configuration and its probe of the machine: the data folder
// (settings file usagebeacon.ini, the default log, one folder of saved hits
// per measurement id, named by the id's MD5), the persistent client id of
// each measurement id, the debug settings, the collection address, and the
// facts that go into user properties and the user agent. Lazily filled
// fields are filled and read under one recursive lock.
#include <mutex>
#include <string>

namespace usagebeacon {

class ServiceConfig {
 public:
  static constexpr const char* kFolderName = "usagebeacon";
  static constexpr const char* kLogFileName = "usagebeacon.log";
  static constexpr const char* kSettingsFileName = "usagebeacon.ini";
  // Where hits go unless the settings file's [Service] CollectionUrl names
  // the deployment's host.
  static constexpr const char* kDefaultCollectionUrl = "https://collect.measurement.invalid";

  ServiceConfig();
  virtual ~ServiceConfig() = default;
  ServiceConfig(const ServiceConfig&) = delete;
  ServiceConfig& operator=(const ServiceConfig&) = delete;

  // The root becomes `folder` with a final separator.
  void setRootFolder(const std::string& folder);
  // The root, created on the first call; "" when there is no home folder.
  std::string getRootFolder();
  std::string settingsFile();
  std::string defaultLogPath();
  // 32 lower-case hex digits of MD5 of the id's UTF-8 bytes; "" on failure.
  std::string getMeasurementIdHash(const std::u16string& id);
  // root + hash + separator, created; "" when it cannot be had (no root or no hash).
  std::string getMeasurementFolder(const std::u16string& id);
  // The id's stored client id, made and stored on first use; "" when the id has no folder key.
  std::u16string getClientId(const std::u16string& id);
  // 10 digits, a point, 10 digits, from the system's random generator.
  static std::u16string makeClientId();

  bool readDebugView();
  std::string readLogLevel();
  std::string collectionUrl();

  std::u16string getLanguage();
  std::u16string getDisplayResolution();
  // An IANA name, or "unknown".
  std::u16string getTimeZone();
  std::string getUserAgent();
  std::u16string getOsVersion();
  std::u16string getOsName();
  std::u16string getArchitecture();
  bool isNetworkAlive();
  // No version block on this platform: both stay empty.
  void readVersionBlock(std::u16string& name, std::u16string& version);

 private:
  void queryOperatingSystem();

  std::recursive_mutex mutex_;
  std::string root_;
  bool rootCreated_ = false;
  std::u16string language_;
  std::u16string resolution_;
  std::u16string timeZone_;
  std::u16string osVersion_;
  std::u16string osName_;
  std::u16string architecture_;
  std::string userAgent_;
  std::u16string hashId_;
  std::string hash_;
};

}  // namespace usagebeacon
