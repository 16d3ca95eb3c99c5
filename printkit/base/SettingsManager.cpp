/*
 * Keeps the SDK's language in memory and in a JSON settings file, and tells whether a flag file
 * cancels rendering. GetLangCode looks in memory, then in the file, then asks the system;
 * SetLanguage checks a request and answers with a JSON body. Both store through storeLangCode
 * under the mutex, which the cancel check does not take.
 */
#include "printkit/base/SettingsManager.h"

#include <algorithm>

#include "platform/win32/WinNls.h"
#include "printkit/base/ApplicationContext.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/SdkConfig.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/base/StringUtil.h"
#include "printkit/host/Win32APIWrapper.h"

namespace orvane::sdk::rendering {

using util::FileUtil;
using util::PathUtil;

namespace {
constexpr const char* kLogSource = "settings/SettingsManager.cpp";
}

// SetLanguage accepts only these; SetLangCode stores its text without checking it.
const std::vector<std::string> CSettingsManager::kLocaleCodes = {
    "ja_JP", "en_US", "fr_FR", "de_DE", "it_IT", "es_ES", "pt_BR", "nl_NL", "da_DK", "nb_NO",
    "sv_SE", "fi_FI", "pl_PL", "cs_CZ", "ru_RU", "zh_CN", "zh_TW", "ko_KR", "th_TH", "id_ID"};
const std::string CSettingsManager::kDefaultLocale = "en_US";

CSettingsManager::CSettingsManager() : folder("settings"), fileName("settings.json") {}

std::string CSettingsManager::settingsFile() const {
  std::string path;
  PathUtil::CombineWithBasePathAndExtension(folder, fileName, "", path);
  return path;
}

std::string CSettingsManager::GetLangCode() {
  std::lock_guard lock(mutex_);
  if (!langCode.empty()) return langCode;
  // Before start-up there is no base folder: the settings file would land in the
  // host's current folder, so the display language answers unstored.
  if (CApplicationContext::getInstance().getBasePath().empty()) return GetUserLanguage();
  std::string stored;
  if (FileUtil::GetKeyValueFromReadJsonFile(settingsFile(), "lang", stored)) langCode = stored;
  // A missing or empty stored language is replaced by the system's and written to the file, so
  // even this getter can throw CKrelException.
  if (langCode.empty()) storeLangCode(GetUserLanguage());
  return langCode;
}

void CSettingsManager::SetLangCode(const std::string& code) {
  std::lock_guard lock(mutex_);
  storeLangCode(code);
}

// Callers already hold mutex_, so it is not locked again here.
void CSettingsManager::storeLangCode(const std::string& code) {
  std::string dir;
  PathUtil::CombineWithBasePath(folder, dir);
  if (FileUtil::CreateDirectory(dir) == -1) {
    KREL_LOG(kError, "SetLangCode : CreateDirectory(%s) error", dir.c_str());
    throw util::CKrelException(util::ARGUMENT_ERROR, "SetLanguage error");
  }
  const std::string file = settingsFile();
  if (!FileUtil::WriteKeyValueToJsonFile(file, "lang", code)) {
    KREL_LOG(kError, "SetLangCode : WriteJsonFile(%s) error", file.c_str());
    throw util::CKrelException(util::ARGUMENT_ERROR, "SetLanguage error");
  }
  // Set last, so a failed write leaves the old language in memory.
  langCode = code;
}

std::string CSettingsManager::GetUserLanguage() {
  namespace w32 = ::platform::win32;
  w32::WCHAR name[w32::LOCALE_NAME_MAX_LENGTH] = {};
  const w32::LANGID language = w32::GetUserDefaultUILanguage();
  if (wrapper::CWin32APIWrapper::getInstance()->LCIDToLocaleName(
          language, name, w32::LOCALE_NAME_MAX_LENGTH, 0) == 0) {
    KREL_LOG(kError, "GetUserLanguage : LCIDToLocaleName error");
    return kDefaultLocale;
  }
  std::string code = util::StringUtil::WideCharToUtf8(name);
  const size_t underscore = code.find('_');
  // Cuts a sort suffix while the region still follows a hyphen: "de-DE_phoneb" becomes "de-DE",
  // then "de_DE". Replacing hyphens first would leave only "de".
  if (underscore != std::string::npos) code.resize(underscore);
  std::replace(code.begin(), code.end(), '-', '_');
  // "in" is the old code for Indonesian; the table of accepted codes has "id_ID".
  if (code == "in_ID") code = "id_ID";
  return code;
}

// The message goes only to the log; the body carries the error table's text for the code.
std::string CSettingsManager::SetLanguageError(int32_t code, const std::string& message) {
  KREL_LOG(kError, "SetLanguage : %s", message.c_str());
  json::CJsonObject body;
  body.setCString("result", "false");
  util::SetErrorInfo(code, body);
  return body.toString();
}

std::string CSettingsManager::SetLanguage(const std::string& parameters) {
  json::CJsonObject request;
  // Outside the try block: a text that is not JSON throws CKrelException to the caller instead of
  // giving an error body.
  request.parse(parameters);
  auto lang = request.getString("lang");
  if (!lang) return SetLanguageError(util::ARGUMENT_ERROR, "LangCode error");
  std::string code = lang->getJson().get<std::string>();
  std::lock_guard lock(mutex_);
  try {
    // An empty code asks for the system's language, which must still be in the table.
    if (code.empty()) code = GetUserLanguage();
    if (std::find(kLocaleCodes.begin(), kLocaleCodes.end(), code) == kLocaleCodes.end()) {
      // A refused code still changes the setting: "xx_XX" stores "en_US" and answers with 2002.
      storeLangCode(kDefaultLocale);
      return SetLanguageError(util::ARGUMENT_ERROR, "LangCode error");
    }
    storeLangCode(code);
  } catch (const util::CKrelException&) {
    return SetLanguageError(util::SYSTEM_ERROR, "SetLangCode error");
  }
  json::CJsonObject body;
  body.setCString("result", "true");
  return body.toString();
}

std::string CSettingsManager::GetCancelRenderingFilePath() {
  // Built on the first call and kept for the process, so the configuration must be loaded by then.
  static const std::string path = [] {
    std::string configured;
    CSdkConfig::getRenderingSectionString("cancelRenderingFilePath", configured);
    std::string base;
    // The base comes back without a trailing "/": "/sdk" and a configured "/cancel" give
    // "/sdk/cancel".
    PathUtil::CombineWithBasePath("", base);
    // Plain concatenation: the configured text brings its own separator.
    return base + configured;
  }();
  return path;
}

bool CSettingsManager::IsRenderingCancelled() {
  // Without a configured flag name the path is the base folder itself, which
  // always exists: only a configured flag can cancel.
  std::string configured;
  CSdkConfig::getRenderingSectionString("cancelRenderingFilePath", configured);
  // The empty test comes first, so this method does not fix the static path before a flag name is
  // configured.
  return !configured.empty() && FileUtil::IsFileExist(GetCancelRenderingFilePath());
}

}  // namespace orvane::sdk::rendering
