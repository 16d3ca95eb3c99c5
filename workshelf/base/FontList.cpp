/*
 * Turns the platform's font faces into the list offered to scripts. enumerateFonts filters and
 * sorts the faces and picks a localized name for each, and buildFontListText writes the result as
 * JSON together with the default family and a fixed "Adobe Blank" entry. The overload without
 * arguments supplies the installed faces and the system's locale, so the other one can run on
 * given data.
 */
#include "workshelf/base/FontList.h"

#include <map>

#include "platform/locale/PosixLocale.h"
#include "workshelf/base/JsonNode.h"

namespace orvane::workshelf {
namespace {

// The system's locale as a Windows locale name: "ja_JP.UTF-8" -> "ja-JP".
std::string systemLocaleName() {
  auto parts = platform::locale::splitLocale(platform::locale::localeFor("LC_CTYPE"));
  // Without a language there is no usable name. Without a country the language stands alone, so
  // "ja" stays "ja".
  if (parts.language.empty()) return "";
  return parts.country.empty() ? parts.language : parts.language + "-" + parts.country;
}

JsonNode fontObject(const std::string& name) {
  JsonNode font;
  font.setBool("bold", false);
  font.setBool("italic", false);
  font.setString("fontName", name);
  font.setString("fontFamily", name);
  font.setString("label", name);
  return font;
}

}  // namespace

std::vector<FontEntry> enumerateFonts(const std::vector<platform::fonts::FontFace>& faces,
                                      const std::string& localeName) {
  std::map<std::string, std::string> byFace;
  for (const auto& face : faces) {
    if (face.faceName.empty() || face.faceName[0] == '@' || face.faceName[0] == '$') continue;
    // emplace keeps the first face seen under a name, so the order of the input decides between
    // duplicates. The map's key order becomes the order of the answer.
    byFace.emplace(face.faceName, platform::fonts::pickLocalizedName(face, localeName));
  }
  std::vector<FontEntry> out;
  out.reserve(byFace.size());
  for (auto& [face, localized] : byFace) out.push_back({face, localized});
  return out;
}

std::vector<FontEntry> enumerateFonts() {
  return enumerateFonts(platform::fonts::installedFaces(), systemLocaleName());
}

const char* defaultFontSettingFor(const std::string& lang) {
  if (lang == "JP") return "defaultFontWinJP";
  if (lang == "KO") return "defaultFontWinKO";
  if (lang == "SC") return "defaultFontWinSC";
  if (lang == "TC") return "defaultFontWinTC";
  // Any other value, the empty string included, ends here, so the caller always gets a setting
  // name.
  return "defaultFontWinOther";
}

std::string buildFontListText(const std::vector<FontEntry>& fonts, const std::string& defaultFontFamily) {
  std::vector<JsonNode> list;
  list.reserve(fonts.size());
  for (const auto& entry : fonts) {
    JsonNode font = fontObject(entry.faceName);
    font.setString("preferredFamilyName", entry.localizedName);
    list.push_back(std::move(font));
  }
  JsonNode data;
  data.setObjectArray("fonts", list);
  data.setObjectArray("garbageFont", {fontObject("Adobe Blank")});
  data.setString("defaultFontFamily", defaultFontFamily);
  // Repeats the name of the single garbageFont entry, so the two have to change together.
  data.setString("garbageFontKey", "Adobe Blank");
  JsonNode answer;
  answer.setObject("data", data);
  return answer.toString();
}

}  // namespace orvane::workshelf
