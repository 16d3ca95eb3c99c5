#pragma once
// The process-wide state of the authorization library: the device
// identifier, the device credential and the settings in force (the system
// object), and the two files that keep the first two between runs (the file
// manager). Each instance lives from GetInstance to ReleaseInstance under a
// lock of its own; the flows use them under the registration lock.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cloudlink/authorization/ZephFiles.h"
#include "cloudlink/authorization/ZephRecords.h"
#include "cloudlink/authorization/ZephTypes.h"

namespace libkelp {

// One instance at a time, made and dropped under its own lock.
template <typename T>
class HeldInstance {
 public:
  T* Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!instance_) instance_ = std::make_unique<T>();
    return instance_.get();
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    instance_.reset();
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<T> instance_;
};

class ZephWinZephInfo {
 public:
  void Parse(const PropertySet& properties);
  PropertySet GetProperties() const { return {{"serial_number", serialNumber}}; }
  std::string serialNumber;
};

class ZephFileManager {
 public:
  static ZephFileManager* GetInstance();
  static void ReleaseInstance();
  // <work>/credentials/deviceCredential_2.properties and <work>//zephinfo_2.properties.
  void InitializeFiles(const std::string& workFolder);
  PropertySet LoadDeviceCredential();
  void StoredDeviceCredential(const PropertySet& properties);
  void DeleteDeviceCredential();
  PropertySet LoadWinZephInfo();
  void StoredWinZephInfo(const PropertySet& properties);
  void DeleteWinZephInfo();

 private:
  static HeldInstance<ZephFileManager>& Held();
  std::unique_ptr<ZephPropertyFile> credentialFile_;
  std::unique_ptr<ZephPropertyFile> infoFile_;
};

class ZephWinZephSystem {
 public:
  static ZephWinZephSystem* GetInstance();
  static void ReleaseInstance();
  ZephSettings GetSettings() const { return settings_; }
  void SetSettings(const ZephSettings& settings) { settings_ = settings; }

  std::string GetSerialNumber();
  void SetSerialNumber(std::string serialNumber) { info_.serialNumber = std::move(serialNumber); }
  PropertySet GetSerialProperties() const { return info_.GetProperties(); }
  void ClearSerialNumber();
  ZephDeviceCredential GetDeviceCredential();
  // Writes the new credential over the old one in one step: a failed write keeps the old file.
  void StoreDeviceCredential(const ZephDeviceCredential& credential);
  void ClearDeviceCredential();
  void SerialNumberCheck();

 private:
  static HeldInstance<ZephWinZephSystem>& Held();
  ZephWinZephInfo info_;
  ZephDeviceCredential credential_;
  ZephSettings settings_;
};

// The stored identifier; "" when there is none or it cannot be read.
std::string GetStoredSerialNumber();
// 32 lower-case hex digits of a new random UUID; "" when the generator fails.
std::string CreateSerialNumber();

// The two entry operations. Neither throws; every failure is in the result.
void registerDevice(ZephResult& result, const ZephRegistrationParam& param, const std::string& workFolder,
                    const ZephProxyCredential& proxy);
// An empty realm is the deployment's realm.
void getAccessToken(ZephTokenResult& result, const std::vector<std::string>& scopes, const std::string& workFolder,
                    const std::string& realm, const ZephProxyCredential& proxy);

}  // namespace libkelp
