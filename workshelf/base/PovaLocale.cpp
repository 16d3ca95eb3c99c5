/*
 * Turns the user's language, country and ANSI code page into seven locale texts and hands them out
 * as a struct or as JSON. Initialize gathers the inputs and passes them to initializeFrom, which
 * works out a complete set through the tables and then stores it under the mutex. texts copies the
 * set out under the same mutex, and getLocaleText builds its answer from such a copy. Input
 * without a table row gets a fixed fallback instead of an error.
 */
#include "workshelf/base/PovaLocale.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/locale/UserLocale.h"
#include "platform/text/BoundedJson.h"
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/NativeLogger.h"

namespace orvane::workshelf {

// This text is used as it stands, without passing isGengoTable, so an edit must keep it a JSON
// object with a "gengo" array or getLocaleText stops giving JSON.
const char* const kBuiltInGengoText =
    "{ \"gengo\": [{ \"wareki\": \"昭和\",  \"begin_year\": 1926,  \"begin_month\": 12},"
    "{ \"wareki\": \"平成\",  \"begin_year\": 1989,  \"begin_month\": 1}]}";

namespace {

// Both views point at string literals, which live as long as the program, so the tables need no
// storage of their own.
struct Row {
  std::string_view key;
  std::string_view value;
};

// Scans from the top and returns the first exact, case-sensitive match, so a second row with the
// same key would never be reached. The table size is deduced from the array, so rows can be added
// without changing a count.
template <size_t N>
std::string lookup(const Row (&table)[N], const std::string& key, std::string_view fallback) {
  for (const Row& row : table) {
    if (row.key == key) return std::string(row.value);
  }
  return std::string(fallback);
}

// Covers fewer languages than kCodes: "el" has no row here and gets "en_US", while kCodes still
// gives it "EL".
constexpr Row kLocales[] = {
    {"en", "en_US"}, {"ja", "ja_JP"}, {"fr", "fr_FR"}, {"de", "de_DE"}, {"es", "es_ES"}, {"it", "it_IT"},
    {"pt", "pt_BR"}, {"nl", "nl_NL"}, {"da", "da_DK"}, {"no", "nb_NO"}, {"nb", "nb_NO"}, {"sv", "sv_SE"},
    {"fi", "fi_FI"}, {"pl", "pl_PL"}, {"cs", "cs_CZ"}, {"ru", "ru_RU"}, {"zh-CN", "zh_CN"}, {"zh-TW", "zh_TW"},
    {"ko", "ko_KR"}, {"th", "th_TH"}, {"id", "id_ID"}};

// Chinese is told apart by script here, as "SC" and "TC", and both "no" and "nb" give "NO".
constexpr Row kCodes[] = {
    {"ja", "JP"}, {"en", "EN"}, {"de", "DE"}, {"fr", "FR"}, {"it", "IT"}, {"es", "ES"}, {"nl", "NL"},
    {"pt", "PT"}, {"pl", "PL"}, {"ru", "RU"}, {"da", "DA"}, {"no", "NO"}, {"nb", "NO"}, {"sv", "SV"},
    {"fi", "FI"}, {"el", "EL"}, {"cs", "CS"}, {"hu", "HU"}, {"tr", "TR"}, {"hr", "HR"}, {"zh-CN", "SC"},
    {"zh-TW", "TC"}, {"ko", "KO"}, {"th", "TH"}, {"id", "ID"}, {"et", "ET"}, {"lv", "LV"}, {"lt", "LT"},
    {"sl", "SL"}, {"uk", "UK"}, {"sk", "SK"}, {"bg", "BG"}, {"ro", "RO"}, {"ar", "AR"}, {"fa", "FA"}};

// These are not plain ISO codes: Japanese is "jp" and Chinese is "sc" or "tc". A language without
// a row, such as "ar", becomes "en".
constexpr Row kLanguages[] = {
    {"ja", "jp"}, {"en", "en"}, {"de", "de"}, {"fr", "fr"}, {"it", "it"}, {"es", "es"}, {"nl", "nl"},
    {"pt", "pt"}, {"pl", "pl"}, {"ru", "ru"}, {"da", "da"}, {"no", "no"}, {"nb", "no"}, {"sv", "sv"},
    {"fi", "fi"}, {"el", "el"}, {"cs", "cs"}, {"hu", "hu"}, {"tr", "tr"}, {"zh-CN", "sc"}, {"zh-TW", "tc"},
    {"ko", "ko"}, {"th", "th"}, {"id", "id"}, {"et", "et"}, {"lv", "lv"}, {"lt", "lt"}, {"sl", "sl"},
    {"uk", "uk"}, {"sk", "sk"}, {"bg", "bg"}, {"ro", "ro"}};

// Norwegian goes the other way from kCodes and kLanguages: both "no" and "nb" give "nb".
constexpr Row kContentLanguages[] = {
    {"ja", "ja"}, {"en", "en"}, {"fr", "fr"}, {"de", "de"}, {"es", "es"}, {"it", "it"}, {"zh-CN", "zh-cn"},
    {"zh-TW", "zh-tw"}, {"nl", "nl"}, {"pt", "pt"}, {"pl", "pl"}, {"ru", "ru"}, {"ko", "ko"}, {"da", "da"},
    {"fi", "fi"}, {"no", "nb"}, {"nb", "nb"}, {"sv", "sv"}, {"cs", "cs"}, {"th", "th"}, {"id", "id"}};

constexpr std::string_view kAreas[] = {
    "AR", "BR", "CA", "CL", "MX", "PA", "US", "AT", "BE", "BG", "HR", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU",
    "IE", "IT", "LV", "LT", "LU", "NL", "NO", "PL", "PT", "RO", "RU", "SK", "SI", "ZA", "ES", "SE", "CH", "TR", "GB",
    "CN", "HK", "IN", "ID", "JP", "KR", "MO", "MY", "PH", "SG", "TW", "TH", "VN", "SY", "IR", "KP", "AU", "NZ"};

constexpr Row kRegions[] = {
    {"AR", "america"}, {"BR", "america"}, {"CA", "america"}, {"CL", "america"}, {"MX", "america"},
    {"PA", "america"}, {"US", "america"}, {"AT", "europe"},  {"BE", "europe"},  {"BG", "europe"},
    {"HR", "europe"},  {"CZ", "europe"},  {"DK", "europe"},  {"EE", "europe"},  {"FI", "europe"},
    {"FR", "europe"},  {"DE", "europe"},  {"GR", "europe"},  {"HU", "europe"},  {"IE", "europe"},
    {"IT", "europe"},  {"LV", "europe"},  {"LT", "europe"},  {"LU", "europe"},  {"NL", "europe"},
    {"NO", "europe"},  {"PL", "europe"},  {"PT", "europe"},  {"RO", "europe"},  {"RU", "europe"},
    {"SK", "europe"},  {"SI", "europe"},  {"ZA", "europe"},  {"ES", "europe"},  {"SE", "europe"},
    {"CH", "europe"},  {"TR", "europe"},  {"GB", "europe"},  {"CN", "asia"},    {"HK", "asia"},
    {"IN", "asia"},    {"ID", "asia"},    {"JP", "asia"},    {"KR", "asia"},    {"MO", "asia"},
    {"MY", "asia"},    {"PH", "asia"},    {"SG", "asia"},    {"TW", "asia"},    {"TH", "asia"},
    {"VN", "asia"},    {"AU", "oceania"}, {"NZ", "oceania"}};

// A listed country is its own area, so "JP" stays "JP", while an unlisted or empty one gives
// "Others".
std::string areaOf(const std::string& country) {
  for (std::string_view area : kAreas) {
    if (area == country) return country;
  }
  return "Others";
}

}  // namespace

PovaLocale& PovaLocale::getInstance() {
  static PovaLocale instance;
  return instance;
}

// Checks only the outer shape; the entries inside the array are not looked at, and an empty array
// passes.
bool isGengoTable(const std::string& text) {
  const nlohmann::json doc = platform::text::parseJson(text);
  if (!doc.is_object()) return false;
  auto it = doc.find("gengo");
  return it != doc.end() && it->is_array();
}

void PovaLocale::initializeFrom(const std::string& languageName, const std::string& country,
                                const std::string& codePage, const std::string& gengoText) {
  std::string key = languageName;
  // The tables have no plain "zh" row, so without this step Chinese would fall back to English.
  // Code page 950 selects Traditional Chinese: "zh" with "950" becomes "zh-TW" and gives "zh_TW",
  // "TC", "tc" and "zh-tw". Any other code page gives "zh-CN".
  if (key == "zh") key = codePage == "950" ? "zh-TW" : "zh-CN";
  Texts t;
  t.locale = lookup(kLocales, key, "en_US");
  t.REGION = lookup(kRegions, country, "america");
  t.AREA = areaOf(country);
  t.LANG = lookup(kCodes, key, "EN");
  t.language = lookup(kLanguages, key, "en");
  // A missing, empty or broken era file would leave the answer of getLocale
  // without its era table; the built-in table stands in.
  t.gengo = isGengoTable(gengoText) ? gengoText : kBuiltInGengoText;
  t.contentLanguage = lookup(kContentLanguages, key, "en");
  // The lock is taken only after the whole set is built, so a reader sees either the old set or
  // the new one, never a mix.
  std::lock_guard lock(mutex_);
  texts_ = std::move(t);
}

void PovaLocale::Initialize() {
  WS_LOG("PovaLocale.cpp", 2, "PovaLocale::Initialize : Start\n");
  const platform::locale::UserLocaleInfo info = platform::locale::userLocaleInfo();
  WS_LOG("PovaLocale.cpp", 2, "PovaLocale::gePovaLocale : GetLocaleInfo langName=%s\n", info.language.c_str());
  initializeFrom(info.language, info.country, info.ansiCodePage, readGengoData());
  WS_LOG("PovaLocale.cpp", 2, "PovaLocale::Initialize : End\n");
}

PovaLocale::Texts PovaLocale::texts() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made while the lock is held, so the caller can use it while another thread
  // stores a new set.
  return texts_;
}

std::string readGengoData() {
  const std::string folder = getResourceDirectory();
  // The empty text fails isGengoTable, so initializeFrom then uses the built-in table.
  if (folder.empty()) return "";
  return FileUtil::readTextFile(FileUtil::joinPath(folder, "gengo_data.json"));
}

std::string getLocaleText() {
  const PovaLocale::Texts t = PovaLocale::getInstance().texts();
  auto text = [](const std::string& v) {
    // By default dump throws on a string that is not UTF-8; the replace handler writes U+FFFD for
    // the bad bytes instead. dump also adds the quotes and escapes.
    return nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  // Before start-up the era text is empty; the answer stays JSON all the same.
  const std::string gengo = isGengoTable(t.gengo) ? t.gengo : kBuiltInGengoText;
  // The era table goes in unquoted because it is JSON already; passing it through text() would
  // turn it into one long string.
  return "{ \"locale\": " + text(t.locale) + ",  \"language\": " + text(t.language) +
         ",  \"REGION\": " + text(t.REGION) + ",  \"AREA\": " + text(t.AREA) + ", \"LANG\": " + text(t.LANG) +
         ", \"gengo\": " + gengo + " }";
}

}  // namespace orvane::workshelf
