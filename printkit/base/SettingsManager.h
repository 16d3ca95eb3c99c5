#pragma once
// The SDK's user settings in <base>/settings/settings.json: the answer language
// ("lang"), one of twenty codes, falling back to the user's display language.
#include <mutex>
#include <string>
#include <vector>

namespace orvane::sdk::rendering {

class CSettingsManager {
 public:
  static const std::vector<std::string> kLocaleCodes;
  static const std::string kDefaultLocale;

  CSettingsManager();

  std::string GetLangCode();
  // The answer body of the language request; throws CKrelException when the
  // parameter text is not JSON.
  std::string SetLanguage(const std::string& parameters);
  void SetLangCode(const std::string& code);
  std::string GetUserLanguage();
  std::string SetLanguageError(int32_t code, const std::string& message);
  static std::string GetCancelRenderingFilePath();
  static bool IsRenderingCancelled();

 private:
  std::string settingsFile() const;
  void storeLangCode(const std::string& code);  // SetLangCode with mutex_ held

  std::string langCode;
  std::string folder;
  std::string fileName;
  // langCode and the read-modify-write of the file are reached from the
  // language requests and the printer requests, which hold different locks.
  std::recursive_mutex mutex_;
};

}  // namespace orvane::sdk::rendering
