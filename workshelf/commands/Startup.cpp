// Start-up and shut-down of the data manager.
#include <nlohmann/json.hpp>

#include "platform/text/BoundedJson.h"
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/ErrorText.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/LoggerHelper.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/connect/ConnectorCall.h"
#include "workshelf/connect/PovaGoogleAnalytics.h"
#include "workshelf/works/calendar/CalendarTexts.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf {
namespace {

// The initialisation text for the log, with apiSecret masked on the parsed
// document: an escaped or repeated key cannot slip past a parser the way it
// slips past a text search. A text that does not parse is not logged at all.
std::string maskedInitText(const std::string& initJson) {
  nlohmann::json doc = platform::text::parseJson(initJson);
  if (doc.is_discarded()) return "(not JSON, " + std::to_string(initJson.size()) + " bytes)";
  if (doc.is_object() && doc.contains("apiSecret")) doc["apiSecret"] = "********";
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The start-up texts that name a folder or file: each must stay one name below
// its root, or the data root or the daily log would move out of it. Absent
// ones keep their meaning (the Orvane folder itself; no daily file).
std::string refusedNames(const InitSettings& settings) {
  if (!isApplicationName(settings.applicationName)) {
    return makeErrorText(ErrorCode::kInitError, "Init error. Invalid applicationName.");
  }
  if (!settings.fileName.empty() && !isSingleName(settings.fileName)) {
    return makeErrorText(ErrorCode::kInitError, "Init error. Invalid nativelog fileName.");
  }
  return "";
}

}  // namespace

std::string PovaDesktop::initialize(const std::string& initJson) {
  WS_LOG("PovaDesktop.cpp", 1, "PovaDesktop::initialize");
  // A library that stayed mapped through an unload keeps its statics: the
  // waits its host cancelled before that unload may go on again.
  connect::ConnectorCall::resumeAll();
  InitSettings& settings = InitSettings::getInstance();
  settings.load(initJson);
  if (std::string refusal = refusedNames(settings); !refusal.empty()) return refusal;

  NativeLogger& logger = NativeLogger::getInstance();
  logger.setLogFolder(getDataRootDirectory(), &util::LoggerHelper::getInstance());
  logger.setup("Workshelf", settings.level, settings.channels, settings.fileName.c_str());
  logger.pruneOldLogs(settings.fileName.c_str());
  WS_LOG("PovaDesktop.cpp", 2, "PovaDesktop::initialize  : arg : %s", maskedInitText(initJson).c_str());

  PovaLocale& locale = PovaLocale::getInstance();
  locale.Initialize();

  // The start-up data, in this order: the font list (which gives new works
  // their default font family), the work model's locale (which selects the
  // calendar names of the user's locale), then the era table the locale data
  // chose (the resource file or the built-in table).
  Workshelf::getFontList();
  Workshelf::applySystemLocale();
  loadGengoData(locale.texts().gengo);

  return Workshelf::beforeLoadPreset() ? "{\"needsLoadPreset\":true}" : "{\"needsLoadPreset\":false}";
}

std::string PovaDesktop::terminate() {
  WS_LOG("PovaDesktop.cpp", 1, "PovaDesktop::terminate");
  connect::PovaGoogleAnalytics::getInstance().terminate();
  return "{}";
}

}  // namespace orvane::workshelf
