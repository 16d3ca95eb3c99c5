/*
 * Answers questions about a theme by handing its XML text to the shared XML helpers with a fixed
 * path or item name, keeping no state between calls.
 */
#include "workshelf/works/template/ThemeReaders.h"

#include "workshelf/base/Xml.h"
#include "workshelf/works/template/TemplateXml.h"

namespace orvane::workshelf {

std::string readThemeLayoutInfo(const std::string& themeXml, const std::string& paperOrientation,
                                const std::string& paperSize) {
  // The size and orientation swap places here; both are strings, so the compiler would not notice
  // a wrong order.
  return TemplateXml::getLayoutInfo(themeXml, paperSize, paperOrientation);
}

std::string readThemeCategory(const std::string& themeXml) {
  return Xml::getAttributeValues(themeXml, "/theme/type", "category");
}

std::string readThemeSubCategory(const std::string& themeXml) {
  return Xml::getAttributeValues(themeXml, "/theme/type", "subCategory");
}

// Only the exact text "ja" is mapped; "ja-JP", "JA" or an empty string passes through unchanged.
std::string themeLanguage(const std::string& language) { return language == "ja" ? "jp" : language; }

std::string readThemeName(const std::string& themeExInfoXml, const std::string& language) {
  return TemplateXml::getLocalizedString(themeExInfoXml, "themeName", themeLanguage(language));
}

std::string readThemeDisplayName(const std::string& themeExInfoXml, const std::string& language) {
  // Differs from the name lookup only in the item key, so both share the same language mapping.
  return TemplateXml::getLocalizedString(themeExInfoXml, "displayName", themeLanguage(language));
}

}  // namespace orvane::workshelf
