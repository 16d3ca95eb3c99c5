#pragma once
// One printer known to the SDK: found in the spooler, loaded from the printer
// registry, or the companion layout application's virtual printer. Its
// identity, connection, the two settings sets kept for it, the capability
// texts that spare a later start the acquisition, and its driver access.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/win32/WinSpool.h"
#include "printkit/base/JsonSerializable.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/printer/driver/PrinterAccess.h"
#include "printkit/printer/settings/PrintSettings.h"
#include "printkit/vesk/VeskTypes.h"

namespace orvane::sdk::rendering::printer {

// The registry folder below the base folder and the names of a printer's
// setting files, each followed by its registration number.
inline constexpr const char* kPrinterSettingFolder = "settings/printer";
inline constexpr const char* kCapabilityCachePrefix = "GetCapabilityResponse_";
inline constexpr const char* kConfigurationCachePrefix = "GetConfigurationResponse_";
inline constexpr const char* kDriverCachePrefix = "GetCapabilityResponse_Driver_";

// The companion layout application's virtual printer is known by its model name.
inline constexpr const char* kVirtualPrinterModelName = "Orvane Planora Editor";

using DriverCdrData = driver::DriverCdrData;

// The capability failure answer: every list empty, nothing supported, the
// code's text and the language code.
std::string CapabilityFailureAnswer(int32_t code, const std::string& lang);

class CPrinterDevice : public json::IJsonSerializable {
 public:
  CPrinterDevice();
  // A registry file's text; throws CKrelException when it is not JSON.
  explicit CPrinterDevice(const std::string& text);
  CPrinterDevice(const CPrinterDevice&) = delete;
  CPrinterDevice& operator=(const CPrinterDevice&) = delete;
  ~CPrinterDevice() override;

  std::string toJsonString() override;
  // The record's own object with "printerId" and "printerModelName" (the
  // model name, not the display name) set in it.
  std::shared_ptr<json::CJsonObject> toJsonObject() override;
  void parseJson() override;

  // Opens the printer's driver access; driver-processed when the driver's
  // device-mode interface binds.
  void driverProcessModel();
  bool isVirtualPrinter() const { return modelName == kVirtualPrinterModelName; }

  // The driver cache: the printer information in SDK values, kept as
  // driverCapability. False (and the cache unchanged) on any failure.
  bool createDriverCache(driver::PrinterInfo& info, const ::platform::win32::FILETIME& driverUpdateTime);
  // Whether the model keeps its input bins and disc printing in the cache.
  bool isDriverFullFeatureModel() const;
  // The cache's "defaultSetting" into `settings`; false when the cache has none.
  bool parseDriverDefaultSetting(CPrintSettings& settings) const;
  // The cache's "cdrdata" replaces the device's disc data.
  void parseDriverCDRData();

  // The capability answer (or its failure answer) for the request's language code.
  std::string AcquireCapAndConf(const std::string& lang, bool virtualPrinter);
  std::string AcquirePrinterCapAndConf(const std::string& lang);
  // Defaults for a set that holds none yet; false with `answer` the failure.
  bool printSettingsUndefinedToDefault(const std::string& lang, std::string& answer);
  // Whether the record holds what a capability is read from without the printer.
  bool hasCapabilityCache() const;
  // The capability answer of the record's capability for the language code.
  std::string capabilityAnswer(const std::string& lang);

  // The virtual printer: its capability is its driver's paper sizes.
  bool AcquireVirtualPrinterCapAndConf(const std::string& lang, std::string& answer);
  // A driver-processed printer: the capability from the driver cache, which
  // is read from the driver again only when the driver's data file is newer.
  bool AcquireDriverPrinterCapAndConf(const std::string& lang, std::string& answer);
  // The last-write time of the driver's data file, read from its attributes.
  bool getDriverUpdateTime(::platform::win32::FILETIME& out);
  // Whether the driver cache is missing or older than `current`.
  bool isDriverUpdated(const ::platform::win32::FILETIME& current);
  // The driver cache's "driverUpdateTime"; false when it has none.
  bool getCachedDriverUpdateTime(::platform::win32::FILETIME& out) const;

  // The available-settings answer: from the driver cache for a driver-processed
  // printer, else from the capability response and the capability.
  std::string GetAvailableList();

  // Fills imgSetting or docSetting with the printer's defaults; false when
  // they cannot be read or do not pass the conflict check (nothing stored).
  bool SetImgSettingsDefault();
  bool SetDocSettingsDefault();
  bool SetPrintSettingsDefault(bool image);
  bool setPrintSettingsDriverDefault(bool image);
  // Stores defaults that pass the conflict check; nothing otherwise.
  bool storeCheckedDefaults(CPrintSettings& settings, bool image);

  // Whether the printer accepts the settings together: through the command
  // library for a protocol printer, by applying them to the driver otherwise.
  bool CheckConflict(const CPrintSettings& settings);
  bool ConflictCheck(const CPrintSettings& settings);
  bool conflictCheckDriver(const CPrintSettings& settings);
  // The settings in the driver's values; false (with a log line) when one does not translate.
  bool convPrintDriverSetting(const CPrintSettings& settings, driver::DriverSettings& out);
  // For a driver job: the device mode (selector 0 image, else document
  // settings), the disc print offset and the resolution.
  bool getCurrentDriverSettingInfo(int32_t selector, std::shared_ptr<driver::DevModeBlock>& devMode,
                                   std::shared_ptr<std::pair<int32_t, int32_t>>& offset,
                                   std::shared_ptr<driver::PrintDpi>& dpi);

  // The printer information answers: the roll answers read a fresh status
  // from the printer first; the internal information names the system, the
  // driver version comes from the spooler.
  std::string GetPrintAreaForRollFit(uint32_t width, uint32_t height, int32_t inputbinid, int32_t borderless,
                                     int32_t dpi);
  std::string GetRollWidthList();
  std::string GetInternalInfo();
  std::string GetDriverVersion();

  // The setting files of registration number n in the registry folder.
  bool saveSettingFile(int32_t n);
  void loadSettingFile(int32_t n);
  bool deleteSettingFile(int32_t n);

  std::string getPrinterId() const { return printerId; }
  std::string getPrinterModelName() const { return printerModelName; }
  std::string getPrinterNameOfDriver() const { return printerNameOfDriver; }
  std::string getModelName() const { return modelName; }
  std::string getPortName() const { return portName; }
  std::string getIpAddress() const { return ipAddress; }
  std::string getMacAddress() const { return macAddress; }
  std::string getDeviceID() const { return deviceID; }
  std::string getOSVersion() const { return OSVersion; }
  std::string getPdrID() const { return pdrID; }
  CPrintSettings getImgSetting() const { return imgSetting; }
  CPrintSettings getDocSetting() const { return docSetting; }
  std::string getDriverSettingData() const { return capabilityResponse; }
  std::string getConfigurationResponse() const { return configurationResponse; }
  std::string getDriverCapability() const { return driverCapability; }

  std::unique_ptr<CPrinterCapability> capability;
  std::string printerId;
  std::string printerModelName;
  std::string printerNameOfDriver;
  std::string modelName;
  bool offline = false;
  bool isDefault = false;
  bool driverProcess = false;
  std::unique_ptr<driver::CPrinterAccess> printerAccess;
  std::unique_ptr<DriverCdrData> cdrData;
  std::string portName;
  std::string ipAddress;
  std::string macAddress;
  std::string deviceID;
  int32_t deviceCategory = 1;
  CPrintSettings imgSetting;
  CPrintSettings docSetting;
  int32_t connectType = 4;
  std::string capabilityResponse;
  std::string configurationResponse;
  std::string statusResponse;
  std::string driverCapability;
  std::string OSVersion;
  std::string pdrID;
  uint16_t hostEnvironment = 0;
  std::shared_ptr<json::CJsonObject> m_JsonObject;
  const VESK_PAPERSIZE_TABLE* paperSizeTable = nullptr;
  // The last search found the printer in the spooler (a record that the
  // spooler no longer lists stays, but is no longer answered as found).
  bool listedBySpooler = true;
};

}  // namespace orvane::sdk::rendering::printer
