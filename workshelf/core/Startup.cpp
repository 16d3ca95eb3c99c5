// Start-up and shut-down of the data manager.
#include <nlohmann/json.hpp>

#include "workshelf/core/AppFolders.h"
#include "workshelf/core/InitSettings.h"
#include "workshelf/core/LoggerHelper.h"
#include "workshelf/core/NativeLogger.h"
#include "workshelf/core/PovaDesktop.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf {
namespace {

// The initialisation text for the log, with apiSecret masked on the parsed
// document: an escaped or repeated key cannot slip past a parser the way it
// slips past a text search. A text that does not parse is not logged at all.
std::string maskedInitText(const std::string& initJson) {
  nlohmann::json doc = nlohmann::json::parse(initJson, nullptr, false);
  if (doc.is_discarded()) return "(not JSON, " + std::to_string(initJson.size()) + " bytes)";
  if (doc.is_object() && doc.contains("apiSecret")) doc["apiSecret"] = "********";
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string PovaDesktop::initialize(const std::string& initJson) {
  WS_LOG("PovaDesktop.cpp", 1, "PovaDesktop::initialize");
  InitSettings& settings = InitSettings::getInstance();
  settings.load(initJson);

  NativeLogger& logger = NativeLogger::getInstance();
  logger.setLogFolder(getDataRootDirectory(), &util::LoggerHelper::getInstance());
  logger.setup("Workshelf", settings.level, settings.channels, settings.fileName.c_str());
  logger.pruneOldLogs(settings.fileName.c_str());
  WS_LOG("PovaDesktop.cpp", 2, "PovaDesktop::initialize  : arg : %s", maskedInitText(initJson).c_str());

  // GDI+ has no counterpart here: its token is a no-op.
  Workshelf::getFontList();
  Workshelf::applySystemLocale();
  return Workshelf::beforeLoadPreset() ? "{\"needsLoadPreset\":true}" : "{\"needsLoadPreset\":false}";
}

std::string PovaDesktop::terminate() {
  WS_LOG("PovaDesktop.cpp", 1, "PovaDesktop::terminate");
  return "{}";
}

}  // namespace orvane::workshelf
