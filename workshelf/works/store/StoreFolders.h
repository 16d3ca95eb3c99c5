#pragma once
// The folders and settings the works store reads and writes. Every id-taking
// folder refuses an id that is not a single name with "" and creates nothing.
#include <string>

namespace orvane::workshelf::store {

std::string resourceDirectory();        // <install>/addons/orvane-povadt/res
std::string presetTemplateDirectory();  // <resource>/templates_preset
std::string templateDataDirectory();    // <data root>/TemplateData, created
std::string templateDirectory(const std::string& themeId);  // created
std::string workDataDirectory();        // <data root>/WorkData, created
std::string workDirectory(const std::string& workId);       // created
std::string workSubDirectory(const std::string& workId, const char* name);  // created
// The same two folders for reading: their path below the (created) root,
// never created themselves, so asking after an unknown id leaves no trace.
std::string templatePath(const std::string& themeId);
std::string workPath(const std::string& workId);

// Text preferences of the user (preference.json), "" when absent.
std::string getPreference(const std::string& key);
bool setPreference(const std::string& key, const std::string& value);

// The locale's language code ("ja", "en") and locale name ("ja_JP").
std::string localeLanguage();
std::string localeName();
std::string localeLang();  // upper-case LANG value ("JP", "EN")

}  // namespace orvane::workshelf::store
