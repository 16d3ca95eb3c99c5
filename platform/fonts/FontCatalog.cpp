/*
 * Lists the font families through fontconfig and picks the name to show for a locale.
 * installedFaces gathers each pattern's names by language, chooses an enumeration name and merges
 * patterns by it in a map, which also sorts them. pickLocalizedName works on such a face alone and
 * needs no fontconfig. Tags are stored in lower case, and findName brings the wanted tag to the
 * same form.
 */
#include "platform/fonts/FontCatalog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>

namespace platform::fonts {
namespace {

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, so bytes from 0x80 up must come in as
  // unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "ja-JP" -> "ja"; a tag without region stays.
std::string languageOf(const std::string& tag) {
  size_t cut = tag.find_first_of("-_");
  return cut == std::string::npos ? tag : tag.substr(0, cut);
}

const std::string* findName(const FontFace& face, const std::string& tag) {
  std::string wanted = lower(tag);
  std::replace(wanted.begin(), wanted.end(), '_', '-');
  if (wanted.empty()) return nullptr;
  // "ja_JP" has become "ja-jp" by now; when the face lacks that tag, "ja" is tried next.
  auto exact = face.localizedNames.find(wanted);
  if (exact != face.localizedNames.end()) return &exact->second;
  auto language = face.localizedNames.find(languageOf(wanted));
  if (language != face.localizedNames.end()) return &language->second;
  return nullptr;
}

// One pattern's family names with their languages, in the order fontconfig keeps them.
std::vector<std::pair<std::string, std::string>> familiesOf(FcPattern* pattern) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0;; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, i, &family) != FcResultMatch) break;
    FcChar8* lang = nullptr;
    std::string tag;
    // A family and its language share the index i. A name without a language keeps an empty tag,
    // so it can still serve as the face name.
    if (FcPatternGetString(pattern, FC_FAMILYLANG, i, &lang) == FcResultMatch && lang) {
      tag = lower(reinterpret_cast<const char*>(lang));
    }
    // The strings belong to the pattern, so they are copied before the font set is destroyed.
    out.emplace_back(tag, reinterpret_cast<const char*>(family));
  }
  return out;
}

}  // namespace

std::vector<FontFace> installedFaces() {
  std::map<std::string, FontFace> faces;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return {};
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
  FcFontSet* set = (pattern && objects) ? FcFontList(config, pattern, objects) : nullptr;
  for (int i = 0; set && i < set->nfont; ++i) {
    auto families = familiesOf(set->fonts[i]);
    if (families.empty()) continue;
    FontFace face;
    face.faceName = families.front().second;
    for (const auto& [tag, name] : families) {
      // Only the plain tag "en" counts here; if several names carry it, the last one wins.
      if (tag == "en") face.faceName = name;
    }
    for (const auto& [tag, name] : families) {
      // emplace keeps the first name of a language when a pattern has several.
      if (!tag.empty()) face.localizedNames.emplace(tag, name);
    }
    // A family listed once per style keeps its first entry.
    faces.emplace(face.faceName, std::move(face));
  }
  if (set) FcFontSetDestroy(set);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  std::vector<FontFace> out;
  out.reserve(faces.size());
  for (auto& entry : faces) out.push_back(std::move(entry.second));
  return out;
}

std::string pickLocalizedName(const FontFace& face, const std::string& localeName) {
  if (const std::string* name = findName(face, localeName)) return *name;
  // findName falls back from "en-us" to "en" by itself, so both are covered.
  if (const std::string* name = findName(face, "en-us")) return *name;
  if (!face.localizedNames.empty()) return face.localizedNames.begin()->second;
  return "";
}

}  // namespace platform::fonts
