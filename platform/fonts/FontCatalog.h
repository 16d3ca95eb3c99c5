#pragma once
// The installed font families, each with its family names by language, as the
// system's font enumeration and the localized family names give them.
#include <map>
#include <string>
#include <vector>

namespace platform::fonts {

struct FontFace {
  // The name the family is enumerated by: its English name when it has one,
  // else its first name.
  std::string faceName;
  // Language tag ("en", "ja", "zh-tw", lower case) to the family name in it;
  // empty when the font names its family in no language.
  std::map<std::string, std::string> localizedNames;
};

// Every family of the system's font configuration, sorted by face name (byte
// order), one entry per face name. Empty when the configuration cannot be read.
std::vector<FontFace> installedFaces();

// The localized name to show for `localeName` ("ja-JP"): the name of that
// locale (or of its language alone) when there is one, else of "en-us" (or
// "en"), else the first name in tag order; "" when the face has none. Case
// is ignored.
std::string pickLocalizedName(const FontFace& face, const std::string& localeName);

}  // namespace platform::fonts
