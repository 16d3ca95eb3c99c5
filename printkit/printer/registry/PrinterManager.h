#pragma once
// The SDK's registry of printers: the records of the printers that discovery
// found or that were loaded from the registry files, the discovery answers,
// registration and removal, the selection and the display names. Every
// operation runs on the caller's thread under the controller's printer lock
// and answers a JSON text. While it writes the registry files it holds an
// advisory lock on their folder, so two processes never interleave.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/search/SearchPrinter.h"

namespace platform::fs {
class FolderLock;
}

namespace orvane::sdk::rendering::json {
class CJsonObject;
}

namespace orvane::sdk::rendering::printer {

// The settings failure answer: every print-setting key empty, and the code's text.
std::string SettingsFailureAnswer(int32_t code);

class CPrinterManager {
 public:
  CPrinterManager();
  ~CPrinterManager();
  CPrinterManager(const CPrinterManager&) = delete;
  CPrinterManager& operator=(const CPrinterManager&) = delete;

  CPrinterDevice* FindPrinterDevice(const std::string& printerId, bool virtualPrinter);

  // Discovery: one text per printer found, then the closing item.
  void StartDiscovery(int32_t time, std::vector<std::string>& out);
  void StartDiscoveryVirtualPrinterKwix(int32_t time, std::vector<std::string>& out);
  std::string StopDiscovery();
  void DiscoverPrinters(std::vector<std::string>& out, search::DeviceList& list);

  // Registration; the arguments are the requests' JSON texts.
  std::string AddPrinter(const std::string& argument);
  std::string RemovePrinter(const std::string& argument);
  std::string GetRegisteredPrinterList();
  std::string GetRegisteredPrinterNumber();

  // Selection and names.
  std::string SetDefaultPrinter(const std::string& argument);
  std::string GetDefaultPrinter();
  std::string GetPrinterName(const std::string& argument);
  std::string SetPrinterName(const std::string& argument);
  std::string GetIpAddress();
  std::string GetMacAddress();

  // One printer's capability answer; the registry's kept responses first.
  std::string GetCapability(const std::string& argument, const std::string& lang, bool virtualPrinter);
  // Which setting values go together on one registered printer.
  std::string GetAvailableSettingsList(const std::string& argument);

  // One printer's current image and document settings: changed after the
  // argument, range and conflict checks (and kept in the registry file of a
  // registered printer), reset to the printer's defaults, and answered.
  std::string SetCurrentImgSettings(const std::string& argument);
  std::string SetCurrentDocSettings(const std::string& argument);
  std::string SetCurrentImgSettings2Default(const std::string& argument);
  std::string SetCurrentDocSettings2Default(const std::string& argument);
  std::string GetCurrentImgSettings(const std::string& argument);
  std::string GetCurrentDocSettings(const std::string& argument);
  // One printer's rolls, the roll-fit print area of an image, and what its
  // system and driver are.
  std::string GetPrintableAreaForRollFit(const std::string& argument);
  std::string GetRollWidthList(const std::string& argument);
  std::string GetInternalInfo(const std::string& argument);
  std::string GetDriverVersion(const std::string& argument);

  // The registry files.
  int32_t GetPrinterNumber(const std::string& printerId);
  int32_t SetPrinterIdToSettingFile(const std::string& printerId);
  static std::string GetCommonPrinterFileName(int32_t n);
  bool SavePrinterToSettingFile(CPrinterDevice& device, int32_t n);
  std::string GetPrinterDeviceFromCommonPrinterFile(const std::string& numberText);
  bool LoadAllPrinters();
  search::DeviceList GetAllPrinters();
  bool UpdateSelectedPrinter(CPrinterDevice& device);
  bool ClearDataRelativeToRemove(const std::string& printerId);

  const search::DeviceList& printers() const { return m_PrinterList; }
  // A searcher of the test's own in place of the spooler's.
  void setSearcher(std::unique_ptr<search::ISearchPrinter> searcher) { m_Searcher = std::move(searcher); }

 private:
  class RegistryLock;

  std::string registryPath(const std::string& name) const;
  // A registry file that exists and holds a JSON object; nothing is made by reading.
  bool readRegistryFile(const std::string& name, json::CJsonObject& object) const;
  std::optional<std::string> readRegistryText(const std::string& file, const std::string& key) const;
  // Each printer id of the list file with its number text, in key order.
  void forEachListedPrinter(const std::function<void(const std::string& id, const std::string& number)>& visit) const;
  // Appends the discovery answer of `list` after a search that answered `err`.
  void answerSearch(int32_t err, std::vector<std::string>& out, search::DeviceList& list);
  // The highest registration number that a file of the registry still uses.
  int32_t highestNumberInUse() const;
  // Registers a printer that has no number yet: its number, its record, and
  // only then its entry in the list.
  int32_t registerPrinter(CPrinterDevice& device);
  // The next registration number, moved on in the manager file; -1 on failure.
  int32_t takeNextNumber();
  bool listPrinter(const std::string& printerId, int32_t n);
  // Deletes the records and cache files whose number the list does not hold:
  // what a registration or removal that was killed half-way leaves.
  void removeUnlistedFiles();
  void readSelectionIfUnknown();
  std::string setCurrentSettings(const std::string& argument, bool image);
  std::string setCurrentSettings2Default(const std::string& argument, bool image);
  std::string getCurrentSettings(const std::string& argument, bool image);
  // Writes one settings set into a registered printer's record file; true
  // also for a printer that is not registered (nothing to keep).
  bool keepSettings(const CPrinterDevice& device, bool image);

  search::DeviceList m_PrinterList;
  search::DeviceList m_VirtualPrinterList;
  std::unique_ptr<search::ISearchPrinter> m_Searcher;
  std::string m_SettingFolder;
  std::string m_PrinterListFile;
  std::string m_ManagerFile;
  std::string m_CapabilityCachePrefix;
  std::string m_ConfigurationCachePrefix;
  std::string m_SelectedPrinterId;

  int lockDepth_ = 0;
  std::unique_ptr<platform::fs::FolderLock> folderLock_;
};

}  // namespace orvane::sdk::rendering::printer
