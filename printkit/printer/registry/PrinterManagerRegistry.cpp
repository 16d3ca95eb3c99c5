// The printer registry files: "printer_manager.json" (the next registration
// number and the selection), "printer_list.json" (printer id to number) and a
// "common_printer_<n>.json" per registered printer, in settings/printer.
// Reading never makes a file; every file is replaced whole (FileUtil writes a
// temporary file and renames it), under the folder's lock.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

#include "printkit/base/FileUtil.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/printer/registry/ManagerArguments.h"

namespace orvane::sdk::rendering::printer {

namespace {

constexpr const char* kLogSource = "printer/PrinterManager.cpp";
constexpr const char* kMaxId = "printer_manager_max_id";
constexpr const char* kSelectedId = "printer_manager_selected_id";

using json::CJsonObject;
using util::FileUtil;

// A number text read as a standard string-to-int conversion reads it:
// leading white space and a sign, then digits up to the first non-digit.
std::optional<int32_t> numberOf(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The number at the end of a registry file's name ("common_printer_7.json",
// "GetCapabilityResponse_7"), 0 for other names.
int32_t numberInName(const std::string& name) {
  const std::pair<std::string, std::string> shapes[] = {
      {"common_printer_", ".json"},
      {kDriverCachePrefix, ""},
      {kCapabilityCachePrefix, ""},
      {kConfigurationCachePrefix, ""},
  };
  for (const auto& [prefix, suffix] : shapes) {
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    return numberOf(digits).value_or(0);
  }
  return 0;
}

}  // namespace

std::optional<std::string> argumentText(const std::string& argument, const char* key) {
  CJsonObject request;
  try {
    request.parse(argument);
  } catch (const util::CKrelException&) {
    return std::nullopt;
  }
  auto member = request.getString(key);
  if (!member) return std::nullopt;
  return member->getJson().get<std::string>();
}

CPrinterManager::RegistryLock::RegistryLock(CPrinterManager& manager) : manager_(manager) {
  if (manager_.lockDepth_++ > 0) return;
  std::string folder;
  if (!util::PathUtil::CombineWithBasePath(manager_.m_SettingFolder, folder)) return;
  FileUtil::CreateDirectory(folder);
  manager_.folderLock_ = std::make_unique<platform::fs::FolderLock>(folder);
}

CPrinterManager::RegistryLock::~RegistryLock() {
  if (--manager_.lockDepth_ == 0) manager_.folderLock_.reset();
}

std::string CPrinterManager::registryPath(const std::string& name) const {
  std::string folder, path;
  if (!util::PathUtil::CombineWithBasePath(m_SettingFolder, folder) || !util::PathUtil::Combine(folder, name, path))
    return {};
  return path;
}

bool CPrinterManager::readRegistryFile(const std::string& name, CJsonObject& object) const {
  const std::string path = registryPath(name);
  if (path.empty() || !FileUtil::IsFileExist(path)) return false;
  CJsonObject read;
  if (!FileUtil::ReadJsonFile(path, read) || !read.getValue().is_object()) return false;
  object = read;
  return true;
}

std::optional<std::string> CPrinterManager::readRegistryText(const std::string& file, const std::string& key) const {
  CJsonObject object;
  if (!readRegistryFile(file, object)) return std::nullopt;
  auto member = object.getString(key);
  if (!member) return std::nullopt;
  return member->getJson().get<std::string>();
}

int32_t CPrinterManager::highestNumberInUse() const {
  int32_t highest = 0;
  forEachListedPrinter([&highest](const std::string&, const std::string& number) {
    highest = std::max(highest, numberOf(number).value_or(0));
  });
  std::vector<std::string> names;
  FileUtil::GetFileList(m_SettingFolder, "", false, names);
  for (const std::string& name : names) highest = std::max(highest, numberInName(name));
  return highest;
}

std::string CPrinterManager::GetCommonPrinterFileName(int32_t n) { return "common_printer_" + std::to_string(n) + ".json"; }

int32_t CPrinterManager::GetPrinterNumber(const std::string& printerId) {
  const auto text = readRegistryText(m_PrinterListFile, printerId);
  if (!text) return -1;
  return numberOf(*text).value_or(-1);
}

int32_t CPrinterManager::SetPrinterIdToSettingFile(const std::string& printerId) {
  RegistryLock lock(*this);
  const int32_t n = takeNextNumber();
  return n > 0 && listPrinter(printerId, n) ? n : -1;
}

int32_t CPrinterManager::takeNextNumber() {
  const std::string managerPath = registryPath(m_ManagerFile);
  if (managerPath.empty()) return -1;
  CJsonObject manager;
  if (!FileUtil::IsFileExist(managerPath)) {
    manager.setCString(kSelectedId, "");
    manager.setCString("printerId", "");
    manager.setCString("printerModelName", "");
    manager.setCString(kMaxId, "1");
    try {
      FileUtil::WriteJsonFile(managerPath, manager);
    } catch (const util::CKrelException& e) {
      KREL_LOG(kError, "SetPrinterIdToSettingFile WriteJsonFile error: %s", e.getMessage().c_str());
      return -1;
    }
  } else if (!readRegistryFile(m_ManagerFile, manager)) {
    // A manager file that cannot be read is rebuilt: the selection is lost,
    // the next number comes from the files below.
    KREL_LOG(kError, "SetPrinterIdToSettingFile : %s cannot be read, repaired", m_ManagerFile.c_str());
    manager = CJsonObject();
    manager.setCString(kSelectedId, "");
    manager.setCString("printerId", "");
    manager.setCString("printerModelName", "");
  }
  std::optional<int32_t> next;
  if (auto stored = manager.getString(kMaxId)) next = numberOf(stored->getJson().get<std::string>());
  // Never a number that a file of the registry still uses, whatever the
  // manager file says (or when it says nothing readable).
  const int32_t highest = highestNumberInUse();
  if (!next || *next <= highest) {
    if (!next) KREL_LOG(kError, "SetPrinterIdToSettingFile : no next number in %s, taken from the registry files", m_ManagerFile.c_str());
    next = highest + 1;
  }
  const int32_t n = *next;
  if (n <= 0 || n == INT32_MAX) return -1;
  // The next number moves on first: a number once handed out is never handed
  // out again, even when listing the printer fails after it.
  manager.setString(kMaxId, std::to_string(n + 1));
  try {
    FileUtil::WriteJsonFile(managerPath, manager);
  } catch (const util::CKrelException&) {
    KREL_LOG(kError, "SetPrinterIdToSettingFile MaxID WriteJsonFile error");
    return -1;
  }
  return n;
}

bool CPrinterManager::listPrinter(const std::string& printerId, int32_t n) {
  const std::string listPath = registryPath(m_PrinterListFile);
  CJsonObject list;
  // A list that cannot be read (torn, or JSON that is no object) is rebuilt,
  // as the manager file is: kept, it would refuse every registration until
  // someone deleted it. The printers it listed lose their numbers; their
  // files still count as numbers in use.
  if (!readRegistryFile(m_PrinterListFile, list) && FileUtil::IsFileExist(listPath))
    KREL_LOG(kError, "SetPrinterIdToSettingFile : %s cannot be read, rebuilt", m_PrinterListFile.c_str());
  list.setString(printerId, std::to_string(n));
  try {
    FileUtil::WriteJsonFile(listPath, list);
  } catch (const util::CKrelException&) {
    KREL_LOG(kError, "SetPrinterIdToSettingFile PrinterList WriteJsonFile error");
    return false;
  }
  return true;
}

void CPrinterManager::removeUnlistedFiles() {
  CJsonObject list;
  // Only a list that is read whole says which files are no one's.
  if (!readRegistryFile(m_PrinterListFile, list)) return;
  std::set<int32_t> listed;
  for (const auto& [id, number] : list.getValue().items())
    if (number.is_string())
      if (auto n = numberOf(number.get<std::string>())) listed.insert(*n);
  std::vector<std::string> names;
  FileUtil::GetFileList(m_SettingFolder, "", false, names);
  for (const std::string& name : names) {
    const int32_t n = numberInName(name);
    if (n > 0 && listed.count(n) == 0) FileUtil::DeleteFile(m_SettingFolder, name, "");
  }
}

bool CPrinterManager::SavePrinterToSettingFile(CPrinterDevice& device, int32_t n) {
  RegistryLock lock(*this);
  CJsonObject record;
  record.setString("printerNameOfDriver", device.printerNameOfDriver);
  record.setString("printerModelName", device.printerModelName);
  record.setInt("deviceCategory", device.deviceCategory);
  record.setString("ipAddress", device.ipAddress);
  record.setString("macAddress", device.macAddress);
  record.setString("modelName", device.modelName);
  record.setString("portName", device.portName);
  record.setInt("connectType", device.connectType);
  record.setString("deviceID", device.deviceID);
  record.setString("OSVersion", device.OSVersion);
  record.setString("pdrID", device.pdrID);
  const auto img = device.getImgSetting().toArray(), doc = device.getDocSetting().toArray();
  record.setIntArray("imgSetting", std::vector<int32_t>(img.begin(), img.end()));
  record.setIntArray("docSetting", std::vector<int32_t>(doc.begin(), doc.end()));
  try {
    FileUtil::WriteJsonFile(registryPath(GetCommonPrinterFileName(n)), record);
  } catch (const util::CKrelException& e) {
    KREL_LOG(kError, "SavePrinterToSettingFile WriteJsonFile error: %s", e.getMessage().c_str());
    return false;
  }
  return device.saveSettingFile(n);
}

std::string CPrinterManager::GetPrinterDeviceFromCommonPrinterFile(const std::string& numberText) {
  const auto n = numberOf(numberText);
  if (!n || *n <= 0) return {};
  CJsonObject record;
  if (!readRegistryFile(GetCommonPrinterFileName(*n), record)) return {};
  return record.toString();
}

void CPrinterManager::forEachListedPrinter(
    const std::function<void(const std::string& id, const std::string& number)>& visit) const {
  CJsonObject list;
  if (!readRegistryFile(m_PrinterListFile, list)) return;
  std::vector<std::string> keys;
  list.getKeys(keys);
  for (const std::string& id : keys) {
    if (const auto number = list.textAt(id)) visit(id, *number);
  }
}

bool CPrinterManager::LoadAllPrinters() {
  m_PrinterList.clear();
  forEachListedPrinter([this](const std::string& id, const std::string& number) {
    const std::string text = GetPrinterDeviceFromCommonPrinterFile(number);
    // One printer whose record is missing or unreadable is left out; the
    // others are still loaded.
    if (text.empty()) {
      KREL_LOG(kError, "LoadAllPrinters : the record of %s (%s) cannot be read, left out", id.c_str(), number.c_str());
      return;
    }
    auto device = std::make_unique<CPrinterDevice>(text);
    device->printerId = id;
    // Read here, not by the record: saved again, they are kept.
    if (auto v = device->m_JsonObject->getString("OSVersion")) device->OSVersion = v->getJson().get<std::string>();
    if (auto v = device->m_JsonObject->getString("pdrID")) device->pdrID = v->getJson().get<std::string>();
    device->driverProcessModel();
    m_PrinterList.push_back(std::move(device));
  });
  return true;
}

search::DeviceList CPrinterManager::GetAllPrinters() {
  search::DeviceList result;
  forEachListedPrinter([this, &result](const std::string& id, const std::string& number) {
    try {
      auto device = std::make_unique<CPrinterDevice>(GetPrinterDeviceFromCommonPrinterFile(number));
      device->printerId = id;
      result.push_back(std::move(device));
    } catch (const util::CKrelException& e) {
      KREL_LOG(kError, "GetAllPrinters GetPrinterDeviceFromCommonPrinterFile error: %s", e.getMessage().c_str());
    }
  });
  return result;
}

int32_t CPrinterManager::registerPrinter(CPrinterDevice& device) {
  RegistryLock lock(*this);
  // The record is written before the printer is listed, so a listed printer
  // always has one: a kill in between leaves only an unlisted record, which
  // the next registration or removal sweeps away.
  const int32_t n = takeNextNumber();
  if (n <= 0 || !SavePrinterToSettingFile(device, n) || !listPrinter(device.printerId, n)) return -1;
  return n;
}

bool CPrinterManager::UpdateSelectedPrinter(CPrinterDevice& device) {
  RegistryLock lock(*this);
  const std::string id = device.printerId;
  int32_t n = GetPrinterNumber(id);
  if (n == -1) n = registerPrinter(device);
  if (n <= 0) return false;
  CJsonObject manager;
  if (!readRegistryFile(m_ManagerFile, manager)) return false;
  manager.setString(kSelectedId, id);
  manager.setString("printerId", id);
  manager.setString("printerModelName", device.printerModelName);
  manager.setString("modelName", device.modelName);
  try {
    FileUtil::WriteJsonFile(registryPath(m_ManagerFile), manager);
  } catch (const util::CKrelException& e) {
    KREL_LOG(kError, "UpdateSelectedPrinter WriteJsonFile error: %s", e.getMessage().c_str());
    return false;
  }
  m_SelectedPrinterId = id;
  return true;
}

void CPrinterManager::readSelectionIfUnknown() {
  if (!m_SelectedPrinterId.empty()) return;
  if (auto selected = readRegistryText(m_ManagerFile, kSelectedId)) m_SelectedPrinterId = *selected;
}

bool CPrinterManager::ClearDataRelativeToRemove(const std::string& printerId) {
  RegistryLock lock(*this);
  // The selection as stored counts, also before this process has read it:
  // a removed printer never stays selected. It is cleared before the printer
  // leaves the list, so that a kill in between never leaves an unlisted
  // printer selected.
  readSelectionIfUnknown();
  if (printerId == m_SelectedPrinterId) {
    m_SelectedPrinterId.clear();
    CJsonObject manager;
    if (!readRegistryFile(m_ManagerFile, manager)) return false;
    for (const char* key : {kSelectedId, "printerId", "printerModelName", "modelName"}) manager.setCString(key, "");
    try {
      FileUtil::WriteJsonFile(registryPath(m_ManagerFile), manager);
    } catch (const util::CKrelException& e) {
      KREL_LOG(kError, "ClearDataRelativeToRemove WriteJsonFile error: %s", e.getMessage().c_str());
      return false;
    }
  }
  return FileUtil::RemoveKey(registryPath(m_PrinterListFile), printerId);
}

}  // namespace orvane::sdk::rendering::printer
