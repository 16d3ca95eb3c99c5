// The setting files of a registered printer: its capability and configuration
// responses, or its driver cache, as base64 text named by its registration
// number in the registry folder.
#include "printkit/base/FileUtil.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/printer/device/PrinterDevice.h"

namespace orvane::sdk::rendering::printer {

namespace {

constexpr const char* kLogSource = "printer/PrinterDevice.cpp";

using util::FileUtil;

std::string settingFile(const char* prefix, int32_t n) {
  std::string folder, path;
  if (!util::PathUtil::CombineWithBasePath(kPrinterSettingFolder, folder) ||
      !util::PathUtil::Combine(folder, prefix + std::to_string(n), path))
    throw util::CKrelException(util::OPEN_FILE_ERROR, "setting file path too long");
  return path;
}

}  // namespace

bool CPrinterDevice::saveSettingFile(int32_t n) {
  try {
    if (driverProcess) {
      if (!driverCapability.empty()) FileUtil::WriteBase64File(driverCapability, settingFile(kDriverCachePrefix, n));
      return true;
    }
    if (!capabilityResponse.empty())
      FileUtil::WriteBase64File(capabilityResponse, settingFile(kCapabilityCachePrefix, n));
    if (!configurationResponse.empty())
      FileUtil::WriteBase64File(configurationResponse, settingFile(kConfigurationCachePrefix, n));
  } catch (const util::CKrelException& e) {
    KREL_LOG(kError, "saveSettingFile WriteBinaryFile error: %s", e.getMessage().c_str());
    return false;
  }
  return true;
}

void CPrinterDevice::loadSettingFile(int32_t n) {
  auto load = [n](const char* prefix, std::string& member) {
    try {
      const std::string path = settingFile(prefix, n);
      // A missing file is read as nothing, and is not made by reading it.
      if (!FileUtil::IsFileExist(path)) throw util::CKrelException(util::OPEN_FILE_ERROR, path + " is missing");
      member = FileUtil::ReadBase64File(path);
    } catch (const util::CKrelException& e) {
      KREL_LOG(kError, "loadSettingFile ReadBinaryFile error: %s", e.getMessage().c_str());
    }
  };
  if (driverProcess) {
    load(kDriverCachePrefix, driverCapability);
    return;
  }
  load(kCapabilityCachePrefix, capabilityResponse);
  load(kConfigurationCachePrefix, configurationResponse);
}

bool CPrinterDevice::deleteSettingFile(int32_t n) {
  // A file that is not there is as good as deleted, so a printer that never
  // had its capability read is removed as well, its other files with it.
  auto remove = [n](const char* prefix) {
    try {
      const std::string path = settingFile(prefix, n);
      return !FileUtil::IsFileExist(path) ||
             FileUtil::DeleteFile(kPrinterSettingFolder, prefix + std::to_string(n), "");
    } catch (const util::CKrelException&) {
      return false;
    }
  };
  if (driverProcess) return remove(kDriverCachePrefix);
  const bool capability = remove(kCapabilityCachePrefix);
  const bool configuration = remove(kConfigurationCachePrefix);
  return capability && configuration;
}

}  // namespace orvane::sdk::rendering::printer
