// The printer manager: its records, the discovery answers and registration.
#include "printkit/printer/registry/PrinterManager.h"

#include "platform/fs/FolderLock.h"
#include "platform/win32/HandleTable.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/host/Win32APIWrapper.h"
#include "printkit/printer/registry/ManagerArguments.h"
#include "printkit/printer/search/AllPrinterDiscovery.h"

namespace orvane::sdk::rendering::printer {

namespace {

// Answers discovery and registration requests with JSON texts, drawn from two record lists: the
// main one and one for virtual printers. A search is handed one of the lists, and its error code
// decides whether that list or a single error text is turned into answer items. Adding and
// removing look a printer up in these lists first, so it must have been discovered or loaded
// before, and then change the registry files under the folder lock.
constexpr const char* kLogSource = "printer/PrinterManager.cpp";

using json::CJsonObject;
using util::FileUtil;

std::string answerTrue() {
  CJsonObject body;
  body.setCString("result", "true");
  return body.toString();
}

// Ends every discovery answer, after an error too. The caller knows it by isComplete "true"; the
// items of found printers carry "false".
std::string closingItem() {
  CJsonObject item;
  item.setCString("printerId", "");
  item.setCString("printerModelName", "");
  item.setCString("result", "true");
  item.setCString("isComplete", "true");
  return item.toString();
}

}  // namespace

// Nothing is read or created here. The selected id stays empty until readSelectionIfUnknown or
// UpdateSelectedPrinter fills it.
CPrinterManager::CPrinterManager()
    : m_Searcher(std::make_unique<search::CAllPrinterDiscovery>()),
      m_SettingFolder(kPrinterSettingFolder),
      m_PrinterListFile("printer_list.json"),
      m_ManagerFile("printer_manager.json"),
      m_CapabilityCachePrefix(kCapabilityCachePrefix),
      m_ConfigurationCachePrefix(kConfigurationCachePrefix) {
  // The records close their printers and drivers through these when the
  // manager goes, at the library's unload too: made before the manager, they
  // are destroyed after it.
  wrapper::CWin32APIWrapper::hasInstance();
  util::CSdkLogger::getInstance();
  platform::win32::detail::findHandle(nullptr);
}

CPrinterManager::~CPrinterManager() {
  m_Searcher.reset();
  m_VirtualPrinterList.clear();
  m_PrinterList.clear();
}

// The list keeps ownership: the pointer dies when its record leaves the list, as in
// LoadAllPrinters or the next virtual search. Null when no id matches.
CPrinterDevice* CPrinterManager::FindPrinterDevice(const std::string& printerId, bool virtualPrinter) {
  search::DeviceList& list = virtualPrinter ? m_VirtualPrinterList : m_PrinterList;
  for (const auto& device : list)
    if (device->printerId == printerId) return device.get();
  return nullptr;
}

void CPrinterManager::StartDiscovery(int32_t time, std::vector<std::string>& out) {
  answerSearch(m_Searcher->startSearch(time, m_PrinterList), out, m_PrinterList);
}

void CPrinterManager::StartDiscoveryVirtualPrinterKwix(int32_t time, std::vector<std::string>& out) {
  // Each virtual search starts from an empty list, whereas StartDiscovery hands the searcher the
  // records it already has.
  m_VirtualPrinterList.clear();
  answerSearch(m_Searcher->startSearchVirtualPrinter(time, m_VirtualPrinterList), out, m_VirtualPrinterList);
}

void CPrinterManager::answerSearch(int32_t err, std::vector<std::string>& out, search::DeviceList& list) {
  // On an error the list is not walked, so records from an earlier search are not answered.
  if (err == 0) return DiscoverPrinters(out, list);
  out.push_back(util::MakeErrorResult(err));
  out.push_back(closingItem());
}

std::string CPrinterManager::StopDiscovery() { return answerTrue(); }

void CPrinterManager::DiscoverPrinters(std::vector<std::string>& out, search::DeviceList& list) {
  for (const auto& record : list) {
    CPrinterDevice& r = *record;
    // A printer the spooler no longer lists is not answered as found.
    if (!r.listedBySpooler) continue;
    // A printer with a driver binding is answered even when offline, without the cache check
    // below.
    const bool extension = r.printerAccess && r.printerAccess->hasDriverBinding();
    if (r.offline && !extension) {
      // An offline printer is answered only from its cached responses.
      const int32_t n = GetPrinterNumber(r.printerId);
      // GetPrinterNumber gives -1 for an unlisted printer, so an offline printer that was never
      // registered is skipped.
      if (n <= 0) continue;
      // A missing file and an unreadable one both come back empty, so one test covers both. For
      // number 7 the file name is the prefix followed by "7".
      auto cached = [this, n](const std::string& prefix) {
        const std::string path = registryPath(prefix + std::to_string(n));
        try {
          return FileUtil::IsFileExist(path) ? FileUtil::ReadBase64File(path) : std::string();
        } catch (const util::CKrelException&) {
          return std::string();
        }
      };
      if (cached(m_CapabilityCachePrefix).empty() || cached(m_ConfigurationCachePrefix).empty()) continue;
      KREL_LOG(kInfo, "StartDiscovery Offline Printer %s Cash ON", r.printerNameOfDriver.c_str());
    }
    if (r.isDefault) {
      readSelectionIfUnknown();
      // The default printer becomes the selection only when none is stored. UpdateSelectedPrinter
      // also registers an unlisted printer, so a discovery can write registry files; if it fails,
      // the printer is still answered.
      if (m_SelectedPrinterId.empty()) UpdateSelectedPrinter(r);
    }
    CJsonObject text = *r.toJsonObject();
    text.setCString("result", "true");
    text.setCString("isComplete", "false");
    out.push_back(text.toString());
  }
  out.push_back(closingItem());
}

std::string CPrinterManager::AddPrinter(const std::string& argument) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr) r = FindPrinterDevice(*printerId, true);
  if (r == nullptr) return util::MakeErrorResult(util::ADD_PRINTER_ERROR);
  RegistryLock lock(*this);
  // Must run before registerPrinter: a new record stays unlisted until the last step and would be
  // swept away.
  removeUnlistedFiles();
  const int32_t n = GetPrinterNumber(*printerId);
  // An unlisted printer (-1) gets a new number. One listed as 7 has its record rewritten under 7,
  // so adding it twice keeps the number. A listed 0 fails.
  const bool added = n == -1 ? registerPrinter(*r) > 0 : n > 0 && SavePrinterToSettingFile(*r, n);
  if (added) return answerTrue();
  return util::MakeErrorResult(util::ADD_PRINTER_ERROR);
}

std::string CPrinterManager::RemovePrinter(const std::string& argument) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr) return util::MakeErrorResult(util::REMOVE_PRINTER_ERROR);
  RegistryLock lock(*this);
  removeUnlistedFiles();
  // Read before the list entry is cleared, because the number names the files to delete and cannot
  // be looked up afterwards.
  const int32_t n = GetPrinterNumber(*printerId);
  if (n < 1) return util::MakeErrorResult(util::REMOVE_PRINTER_ERROR);
  // Out of the list first: a kill after that leaves the printer unregistered,
  // and its record goes with the next sweep. A file that is already gone is
  // as good as deleted: a registration whose record was lost outside the SDK
  // can still be removed.
  if (!ClearDataRelativeToRemove(*printerId)) return util::MakeErrorResult(util::REMOVE_PRINTER_ERROR);
  const std::string common = GetCommonPrinterFileName(n);
  const bool deleted = !FileUtil::IsFileExist(registryPath(common)) || FileUtil::DeleteFile(m_SettingFolder, common, "");
  if (deleted && r->deleteSettingFile(n)) return answerTrue();
  return util::MakeErrorResult(util::REMOVE_PRINTER_ERROR);
}

std::string CPrinterManager::GetRegisteredPrinterList() {
  // Rebuilds the main list from the registry files: printers discovered but not registered drop
  // out of it, and earlier record pointers become invalid.
  if (!LoadAllPrinters()) {
    CJsonObject failure;
    failure.setCString("result", "false");
    failure.setObjectArray("printers", {});
    util::SetErrorInfo(util::GETTING_VALUES_ERROR, failure);
    return failure.toString();
  }
  std::vector<CJsonObject> printers;
  for (const auto& record : m_PrinterList) {
    CJsonObject p;
    p.setString("printerId", record->printerId);
    p.setString("printerModelName", record->modelName);
    printers.push_back(p);
  }
  CJsonObject body;
  body.setObjectArray("printers", printers);
  body.setCString("result", "true");
  return body.toString();
}

std::string CPrinterManager::GetRegisteredPrinterNumber() {
  // Counts temporary records, so unlike GetRegisteredPrinterList it leaves the main list and
  // pointers into it untouched.
  const search::DeviceList records = GetAllPrinters();
  CJsonObject body;
  body.setCString("result", "true");
  body.setInt("number", static_cast<int32_t>(records.size()));
  return body.toString();
}

}  // namespace orvane::sdk::rendering::printer
