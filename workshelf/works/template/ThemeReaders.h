#pragma once
// What the works store and the work model read of a theme's two files.
#include <string>

namespace orvane::workshelf {

// The layout named for the paper size and orientation ("" when none).
std::string readThemeLayoutInfo(const std::string& themeXml, const std::string& paperOrientation,
                                const std::string& paperSize);
std::string readThemeCategory(const std::string& themeXml);
std::string readThemeSubCategory(const std::string& themeXml);
// The localized names; the language "ja" is looked up as "jp".
std::string readThemeName(const std::string& themeExInfoXml, const std::string& language);
std::string readThemeDisplayName(const std::string& themeExInfoXml, const std::string& language);
std::string themeLanguage(const std::string& language);

}  // namespace orvane::workshelf
