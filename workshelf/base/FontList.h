#pragma once
// The installed fonts as the script interface offers them, and the default
// font family that new works take.
#include <string>
#include <vector>

#include "platform/fonts/FontCatalog.h"

namespace orvane::workshelf {

struct FontEntry {
  std::string faceName;
  std::string localizedName;  // "" when the face names its family in no language
};

// The faces in byte order of their names, one entry per name, vertical ("@")
// and "$" faces left out; each with its name for `localeName` ("ja-JP").
std::vector<FontEntry> enumerateFonts(const std::vector<platform::fonts::FontFace>& faces,
                                      const std::string& localeName);
// The installed faces, for the system's locale.
std::vector<FontEntry> enumerateFonts();

// The setting that names the default font family for a locale's LANG value.
const char* defaultFontSettingFor(const std::string& lang);
// The getFontList answer: {"data":{"defaultFontFamily",...,"fonts",...}}.
std::string buildFontListText(const std::vector<FontEntry>& fonts, const std::string& defaultFontFamily);

}  // namespace orvane::workshelf
