// The printer manager's selection, display names and network addresses.
#include "printkit/base/FileUtil.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/printer/registry/ManagerArguments.h"

namespace orvane::sdk::rendering::printer {

namespace {

constexpr const char* kLogSource = "printer/PrinterManager.cpp";

using json::CJsonObject;

// Builds the failure answer both address getters share: the asked-for key is still present, with
// an empty text, next to the result and the error info. GetIpAddress, for example, answers with
// "ipAddress" set to "".
std::string notSupported(const char* emptyKey) {
  CJsonObject body;
  body.setCString("result", "false");
  body.setCString(emptyKey, "");
  util::SetErrorInfo(util::NOT_SUPPORT_PRINTER_ERROR, body);
  return body.toString();
}

}  // namespace

// The printer must pass two lookups: FindPrinterDevice has to know it, and its id has to appear in
// GetAllPrinters. A device found only by the first is refused with SETTING_VALUES_ERROR.
std::string CPrinterManager::SetDefaultPrinter(const std::string& argument) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr) return util::MakeErrorResult(util::SETTING_VALUES_ERROR);
  // Stays false when no id matches and when UpdateSelectedPrinter fails, so both cases end in the
  // same error answer.
  bool selected = false;
  for (const auto& registered : GetAllPrinters()) {
    if (registered->printerId != *printerId) continue;
    selected = UpdateSelectedPrinter(*r);
    break;
  }
  if (!selected) return util::MakeErrorResult(util::SETTING_VALUES_ERROR);
  CJsonObject body;
  body.setCString("result", "true");
  return body.toString();
}

// Answers "true" even when no printer is selected; the id and name are then empty texts, so a
// caller has to look at printerId.
std::string CPrinterManager::GetDefaultPrinter() {
  std::string id, name;
  // The manager file is consulted only while no selection is held in memory. Its printerId and
  // modelName are fallbacks for a selected printer that the lookup below does not find.
  if (m_SelectedPrinterId.empty()) {
    CJsonObject manager;
    if (readRegistryFile(m_ManagerFile, manager)) {
      if (auto v = manager.getString("printer_manager_selected_id")) m_SelectedPrinterId = v->getJson().get<std::string>();
      if (auto v = manager.getString("printerId")) id = v->getJson().get<std::string>();
      if (auto v = manager.getString("modelName")) name = v->getJson().get<std::string>();
    }
  }
  // A device that is found overrides what the file gave, so the answer carries its current values.
  if (const CPrinterDevice* r = FindPrinterDevice(m_SelectedPrinterId, false)) {
    id = r->printerId;
    name = r->modelName;
  }
  CJsonObject body;
  body.setString("printerId", id);
  body.setString("printerModelName", name);
  body.setCString("result", "true");
  return body.toString();
}

std::string CPrinterManager::GetPrinterName(const std::string& argument) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  const CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  const std::string name = r != nullptr ? r->printerModelName : std::string();
  CJsonObject body;
  body.setString("printerName", name);
  // An unknown printer and a printer with an empty name give the same failure; printerName is in
  // the answer either way.
  if (name.empty()) {
    body.setCString("result", "false");
    util::SetErrorInfo(util::GETTING_VALUES_ERROR, body);
  } else {
    body.setCString("result", "true");
  }
  return body.toString();
}

std::string CPrinterManager::SetPrinterName(const std::string& argument) {
  const auto printerId = argumentText(argument, "printerId");
  const auto printerName = argumentText(argument, "printerName");
  if (!printerId || !printerName) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr) return util::MakeErrorResult(util::SETTING_VALUES_ERROR);
  r->printerModelName = *printerName;
  // The name of a registered printer is stored at once: in its record, and
  // in the manager file when it is the selected printer. Only the name
  // changes there; what else the files hold stays as it was stored.
  RegistryLock lock(*this);
  // Looked up with the lock held, because the record's file name is built from this number. For a
  // number below 1 no file is written: the new name lives in the device object alone and the call
  // still succeeds.
  const int32_t n = GetPrinterNumber(*printerId);
  if (n > 0) {
    // Reads the whole file, replaces one key and writes everything back. A failed write is logged
    // and turned into false, so the caller gets an error answer instead of an exception.
    auto rename = [this, &printerName](const std::string& file) {
      CJsonObject stored;
      if (!readRegistryFile(file, stored)) return false;
      stored.setString("printerModelName", *printerName);
      try {
        util::FileUtil::WriteJsonFile(registryPath(file), stored);
      } catch (const util::CKrelException& e) {
        KREL_LOG(kError, "SetPrinterName WriteJsonFile error: %s", e.getMessage().c_str());
        return false;
      }
      return true;
    };
    if (!rename(GetCommonPrinterFileName(n))) return util::MakeErrorResult(util::SETTING_VALUES_ERROR);
    // Has to come before the comparison: with the selected id still empty, the selected printer
    // would not match and the manager file would keep the old name.
    readSelectionIfUnknown();
    if (m_SelectedPrinterId == *printerId && !rename(m_ManagerFile))
      return util::MakeErrorResult(util::SETTING_VALUES_ERROR);
  }
  CJsonObject body;
  body.setCString("result", "true");
  return body.toString();
}

std::string CPrinterManager::GetIpAddress() { return notSupported("ipAddress"); }

std::string CPrinterManager::GetMacAddress() { return notSupported("macAddress"); }

}  // namespace orvane::sdk::rendering::printer
