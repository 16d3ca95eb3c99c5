// The printer manager's answers about one printer's current image and
// document settings: checked and changed, reset to the printer's defaults,
// and answered. A registered printer keeps what it was given in its record
// file, so that a later start answers it again.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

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
using IntList = std::vector<int32_t> CPrinterCapability::*;
using Setting = int32_t CPrintSettings::*;

// The keys of a settings set, in the order the failure answer lists them.
constexpr const char* kSettingKeys[] = {
    "size",       "media",       "colorMode",     "duplex",      "borderless",
    "printQuality", "inputbinid", "papergap",     "loadmedia",   "multiTrayType",
    "multiTrayObjPos", "copies",  "customPapertype", "printPurpose", "printcolormodeIntent",
    "paperOrient", "rollfit",    "paperSave",     "grayscaleThroughMode", "rotate",
    "fitPage",    "renderingResolution", "papersizeCustomWidth", "papersizeCustomHeight",
};

// A setting that must be given (at least 1) when the printer offers it at all,
// and must not lie above the printer's largest value.
struct OfferedSetting {
  Setting value;
  IntList offered;
};
constexpr OfferedSetting kOffered[] = {
    {&CPrintSettings::duplex, &CPrinterCapability::duplexList},
    {&CPrintSettings::borderless, &CPrinterCapability::borderlessList},
    {&CPrintSettings::colorMode, &CPrinterCapability::colorModeList},
    {&CPrintSettings::printQuality, &CPrinterCapability::printQualityList},
    {&CPrintSettings::inputbinid, &CPrinterCapability::inputbinidList},
    {&CPrintSettings::papergap, &CPrinterCapability::papergapList},
    {&CPrintSettings::loadmedia, &CPrinterCapability::loadmediaList},
};

bool exceeds(const std::vector<int32_t>& list, int32_t value) {
  return !list.empty() && value > *std::max_element(list.begin(), list.end());
}

// Each settings key the argument gives holds a number of its width, a text
// that begins with one, or the empty text of a setting left unset (as the
// settings answer gives it). Anything else, a number that would wrap
// included, is no setting at all.
bool wellFormedSettings(const std::string& argument) {
  CJsonObject request;
  try {
    request.parse(argument);
  } catch (const util::CKrelException&) {
    return false;
  }
  if (!request.isObject()) return false;
  for (const char* key : kSettingKeys) {
    if (!request.holds(key)) continue;
    const bool dimension = std::string_view(key).starts_with("papersizeCustom");
    if (const auto text = request.textAt(key)) {
      if (text->empty()) continue;
      if ((dimension ? request.getUInt(key) : request.getInt(key)) == nullptr) return false;
    } else {
      const int64_t lowest = dimension ? -1 : std::numeric_limits<int32_t>::min();
      const int64_t highest = dimension ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
      if (!request.integerAt(key, lowest, highest)) return false;
    }
  }
  return true;
}

// The first check a set fails: 2002 for a missing or impossible value, 2007
// for one beyond what the printer offers; 0 when it passes. `accepted` tells
// that the set is taken without the conflict check.
int32_t checkSettings(const CPrintSettings& s, const CPrinterCapability& cap, bool editor, bool& accepted) {
  accepted = false;
  if (s.size < 1 || s.media < 1) return util::ARGUMENT_ERROR;
  for (const auto& o : kOffered)
    if (s.*o.value < 1 && !(cap.*o.offered).empty()) return util::ARGUMENT_ERROR;
  if (s.copies < 1 || s.copies > 100) return util::ARGUMENT_ERROR;

  if (exceeds(cap.sizeList, s.size) || exceeds(cap.mediaList, s.media)) return util::INVALID_VALUE_ERROR;
  for (const auto& o : kOffered)
    if (exceeds(cap.*o.offered, s.*o.value)) return util::INVALID_VALUE_ERROR;
  if (s.multiTrayType != -1 && exceeds(cap.multiTrayTypeList, s.multiTrayType)) return util::INVALID_VALUE_ERROR;
  if (s.multiTrayObjPos != -1 && exceeds(cap.multiTrayObjPosList, s.multiTrayObjPos)) {
    // The editor prints what its documents hold.
    if (!editor) return util::INVALID_VALUE_ERROR;
    accepted = true;
  }
  return 0;
}

std::string answerTrue() {
  CJsonObject body;
  body.setCString("result", "true");
  return body.toString();
}

}  // namespace

std::string SettingsFailureAnswer(int32_t code) {
  CJsonObject body;
  body.setCString("result", "false");
  for (const char* key : kSettingKeys) body.setCString(key, "");
  util::SetErrorInfo(code, body);
  return body.toString();
}

bool CPrinterManager::keepSettings(const CPrinterDevice& device, bool image) {
  // A printer that is not registered keeps its settings for this run only.
  if (GetPrinterNumber(device.printerId) < 1) return true;
  RegistryLock lock(*this);
  const int32_t n = GetPrinterNumber(device.printerId);
  if (n < 1) return true;
  CJsonObject record;
  const std::string file = GetCommonPrinterFileName(n);
  if (!readRegistryFile(file, record)) {
    KREL_LOG(kError, "keepSettings : %s cannot be read", file.c_str());
    return false;
  }
  const auto values = (image ? device.imgSetting : device.docSetting).toArray();
  record.setIntArray(image ? "imgSetting" : "docSetting", std::vector<int32_t>(values.begin(), values.end()));
  try {
    util::FileUtil::WriteJsonFile(registryPath(file), record);
  } catch (const util::CKrelException& e) {
    KREL_LOG(kError, "keepSettings WriteJsonFile error: %s", e.getMessage().c_str());
    return false;
  }
  return true;
}

std::string CPrinterManager::setCurrentSettings(const std::string& argument, bool image) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId || !wellFormedSettings(argument)) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr && image) r = FindPrinterDevice(*printerId, true);
  // The checks read the capability's lists: a record whose capability is
  // not read yet (after a start, before its capability request) has none.
  if (r == nullptr || !r->hasCapabilityCache() || !r->capability)
    return util::MakeErrorResult(util::SETTING_VALUES_ERROR);
  const CPrinterCapability& cap = *r->capability;
  CPrintSettings s(argument);
  // Images print one-sided, documents with a border, where the printer offers a choice.
  if (image && !cap.duplexList.empty()) s.duplex = 1;
  if (!image && !cap.borderlessList.empty()) s.borderless = 1;
  const bool editor = image && r->isVirtualPrinter();
  bool accepted = false;
  if (const int32_t code = checkSettings(s, cap, editor, accepted)) return util::MakeErrorResult(code);
  if (!accepted && !editor && !r->CheckConflict(s)) return util::MakeErrorResult(util::INVALID_VALUE_ERROR);

  CPrintSettings& target = image ? r->imgSetting : r->docSetting;
  const CPrintSettings before = target;
  target = s;
  if (!keepSettings(*r, image)) {
    target = before;
    return util::MakeErrorResult(util::SETTING_VALUES_ERROR);
  }
  return answerTrue();
}

std::string CPrinterManager::SetCurrentImgSettings(const std::string& argument) {
  return setCurrentSettings(argument, true);
}

std::string CPrinterManager::SetCurrentDocSettings(const std::string& argument) {
  return setCurrentSettings(argument, false);
}

std::string CPrinterManager::setCurrentSettings2Default(const std::string& argument, bool image) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr || !r->hasCapabilityCache()) return util::MakeErrorResult(util::SETTING_VALUES_ERROR);
  CPrintSettings& target = image ? r->imgSetting : r->docSetting;
  const CPrintSettings before = target;
  const bool ok = image ? r->SetImgSettingsDefault() : r->SetDocSettingsDefault();
  if (!ok) return util::MakeErrorResult(util::SETTING_VALUES_ERROR);
  // The defaults replace the kept set too, or nothing changes.
  if (!keepSettings(*r, image)) {
    target = before;
    return util::MakeErrorResult(util::SETTING_VALUES_ERROR);
  }
  return answerTrue();
}

std::string CPrinterManager::SetCurrentImgSettings2Default(const std::string& argument) {
  return setCurrentSettings2Default(argument, true);
}

std::string CPrinterManager::SetCurrentDocSettings2Default(const std::string& argument) {
  return setCurrentSettings2Default(argument, false);
}

std::string CPrinterManager::getCurrentSettings(const std::string& argument, bool image) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return SettingsFailureAnswer(util::ARGUMENT_ERROR);
  const CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr || !r->hasCapabilityCache()) return SettingsFailureAnswer(util::GETTING_VALUES_ERROR);
  CPrintSettings copy = image ? r->getImgSetting() : r->getDocSetting();
  auto body = copy.toJsonObject();
  body->setCString("result", "true");
  body->setCString(image ? "duplex" : "borderless", "");
  return body->toString();
}

std::string CPrinterManager::GetCurrentImgSettings(const std::string& argument) {
  return getCurrentSettings(argument, true);
}

std::string CPrinterManager::GetCurrentDocSettings(const std::string& argument) {
  return getCurrentSettings(argument, false);
}

}  // namespace orvane::sdk::rendering::printer
