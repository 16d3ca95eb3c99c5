/*
 * Supplies the year, month and weekday texts of calendar pages. selectCalendarNames copies one
 * locale's rows from fixed tables into a shared state, and loadGengoData puts the list of Japanese
 * eras there; the format functions read from it. One shared mutex guards that state, with readers
 * in parallel and writers alone. Until a locale has been selected, the texts that depend on it are
 * empty, so selection has to come before pages are filled.
 */
#include "workshelf/works/calendar/CalendarTexts.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/text/BoundedJson.h"
#include "workshelf/base/JsonNode.h"

namespace orvane::workshelf {
namespace {

// The views point at string literals, which live as long as the program, so rows own nothing.
template <size_t N>
struct NameRow {
  std::string_view locale;
  std::array<std::string_view, N> names;
};

// Index 0 is January. calendarLocales lists the locales of this table alone, while
// selectCalendarNames searches all three, so a locale added here needs a row in both weekday
// tables too.
const std::array<NameRow<12>, 20> kMonths = {{
    {"ja_JP", {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}},
    {"en_US", {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
    {"fr_FR", {"Jan", "Fév", "Mar", "Avr", "Mai", "Jun", "Jul", "Aoû", "Sep", "Oct", "Nov", "Déc"}},
    {"de_DE", {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"}},
    {"it_IT", {"Gen", "Feb", "Mar", "Apr", "Mag", "Giu", "Lug", "Ago", "Set", "Ott", "Nov", "Dic"}},
    {"es_ES", {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"}},
    {"pt_BR", {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out", "Nov", "Dez"}},
    {"nl_NL", {"Jan", "Feb", "Mrt", "Apr", "Mei", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"}},
    {"da_DK", {"Jan", "Feb", "Mar", "Apr", "Maj", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"}},
    {"nb_NO", {"Jan", "Feb", "Mar", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Des"}},
    {"sv_SE", {"Jan", "Feb", "Mar", "Apr", "Maj", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"}},
    {"fi_FI", {"Tam", "Hel", "Maa", "Huh", "Tou", "Kes", "Hei", "Elo", "Syy", "Lok", "Mar", "Jou"}},
    {"pl_PL", {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź", "lis", "gru"}},
    {"cs_CZ", {"Led", "Úno", "Bře", "Dub", "Kvě", "Čer", "Črc", "Srp", "Zář", "Říj", "Lis", "Pro"}},
    {"ru_RU", {"Янв", "Фев", "Мар", "Апр", "Май", "Июн", "Июл", "Авг", "Сен", "Окт", "Ноя", "Дек"}},
    {"zh_CN", {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}},
    {"zh_TW", {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}},
    {"ko_KR", {"1월", "2월", "3월", "4월", "5월", "6월", "7월", "8월", "9월", "10월", "11월", "12월"}},
    {"th_TH", {"ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.", "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.", "พ.ย.", "ธ.ค."}},
    {"id_ID", {"Jan", "Feb", "Mar", "Apr", "Mei", "Jun", "Jul", "Agu", "Sep", "Okt", "Nov", "Des"}},
}};

// Index 0 is Sunday in both weekday tables, matching the result of dayOfWeek.
const std::array<NameRow<7>, 20> kShortWeekdays = {{
    {"ja_JP", {"日", "月", "火", "水", "木", "金", "土"}},
    {"en_US", {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}},
    {"fr_FR", {"DIM", "LUN", "MAR", "MER", "JEU", "VEN", "SAM"}},
    {"de_DE", {"SO", "MO", "DI", "MI", "DO", "FR", "SA"}},
    {"it_IT", {"DOM", "LUN", "MAR", "MER", "GIO", "VEN", "SAB"}},
    {"es_ES", {"DOM", "LUN", "MAR", "MIÉ", "JUE", "VIE", "SÁB"}},
    {"pt_BR", {"DOM", "SEG", "TER", "QUA", "QUI", "SEX", "SÁB"}},
    {"nl_NL", {"ZO", "MA", "DI", "WO", "DO", "VR", "ZA"}},
    {"da_DK", {"SØN", "MAN", "TIR", "ONS", "TOR", "FRE", "LØR"}},
    {"nb_NO", {"SØN", "MAN", "TIR", "ONS", "TOR", "FRE", "LØR"}},
    {"sv_SE", {"SÖN", "MÅN", "TIS", "ONS", "TOR", "FRE", "LÖR"}},
    {"fi_FI", {"SU", "MA", "TI", "KE", "TO", "PE", "LA"}},
    {"pl_PL", {"NIE", "PON", "WTO", "ŚRO", "CZW", "PIĄ", "SOB"}},
    {"cs_CZ", {"NE", "PO", "ÚT", "ST", "ČT", "PÁ", "SO"}},
    {"ru_RU", {"ВС", "ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ"}},
    {"zh_CN", {"周日", "周一", "周二", "周三", "周四", "周五", "周六"}},
    {"zh_TW", {"週日", "週一", "週二", "週三", "週四", "週五", "週六"}},
    {"ko_KR", {"일", "월", "화", "수", "목", "금", "토"}},
    {"th_TH", {"อา.", "จ.", "อ.", "พ.", "พฤ.", "ศ.", "ส."}},
    {"id_ID", {"MIN", "SEN", "SEL", "RAB", "KAM", "JUM", "SAB"}},
}};

const std::array<NameRow<7>, 20> kFullWeekdays = {{
    {"ja_JP", {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"}},
    {"en_US", {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
    {"fr_FR", {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"}},
    {"de_DE", {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"}},
    {"it_IT", {"Domenica", "Lunedì", "Martedì", "Mercoledì", "Giovedì", "Venerdì", "Sabato"}},
    {"es_ES", {"Domingo", "Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado"}},
    {"pt_BR", {"Domingo", "Segunda-feira", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"}},
    {"nl_NL", {"Zondag", "Maandag", "Dinsdag", "Woensdag", "Donderdag", "Vrijdag", "Zaterdag"}},
    {"da_DK", {"Søndag", "Mandag", "Tirsdag", "Onsdag", "Torsdag", "Fredag", "Lørdag"}},
    {"nb_NO", {"Søndag", "Mandag", "Tirsdag", "Onsdag", "Torsdag", "Fredag", "Lørdag"}},
    {"sv_SE", {"Söndag", "Måndag", "Tisdag", "Onsdag", "Torsdag", "Fredag", "Lördag"}},
    {"fi_FI", {"sunnuntai", "maanantai", "tiistai", "keskiviikko", "torstai", "perjantai", "lauantai"}},
    {"pl_PL", {"Niedziela", "Poniedziałek", "Wtorek", "Środa", "Czwartek", "Piątek", "Sobota"}},
    {"cs_CZ", {"Neděle", "Pondělí", "Úterý", "Středa", "Čtvrtek", "Pátek", "Sobota"}},
    {"ru_RU", {"Воскресенье", "Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота"}},
    {"zh_CN", {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"}},
    {"zh_TW", {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"}},
    {"ko_KR", {"일요일", "월요일", "화요일", "수요일", "목요일", "금요일", "토요일"}},
    {"th_TH", {"วันอาทิตย์", "วันจันทร์", "วันอังคาร", "วันพุธ", "วันพฤหัสบดี", "วันศุกร์", "วันเสาร์"}},
    {"id_ID", {"Minggu", "Senin", "Selasa", "Rabu", "Kamis", "Jumat", "Sabtu"}},
}};

constexpr std::array<const char*, 12> kEnglishMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Compares the locale exactly, so "en" does not find "en_US" and throws. The names are copied into
// strings the caller owns.
template <size_t N>
std::vector<std::string> rowOf(const std::array<NameRow<N>, 20>& table, const std::string& locale) {
  for (const NameRow<N>& row : table) {
    if (row.locale == locale) return {row.names.begin(), row.names.end()};
  }
  throw std::out_of_range("no calendar names for " + locale);
}

// The mutex covers all the lists below it; read or replace them only while holding it.
struct State {
  std::shared_mutex mutex;
  std::vector<std::string> months, shortWeekdays, fullWeekdays;
  std::vector<Era> eras;
};

// A function-local static is built on first use, and C++ makes that initialization thread-safe.
State& state() {
  static State s;
  return s;
}

// The first year of an era is written with 元 instead of 1: year 1 of 令和 gives "令和元年", year 6
// "令和6年".
std::string eraYearText(const std::string& name, int eraYear) {
  return name + (eraYear <= 1 ? std::string("元") : std::to_string(eraYear)) + "年";
}

// Newest era first; the newest runs to 9999, every older one to the month
// before the next begins.
std::string eraText(int year, int month) {
  // Works on a copy, so no lock is held during the search. The search relies on the list running
  // from oldest to newest, which nothing here sorts.
  const std::vector<Era> eras = loadedEras();
  for (size_t i = eras.size(); i-- > 0;) {
    const Era& era = eras[i];
    int endYear = 9999, endMonth = 12;
    if (i + 1 < eras.size()) {
      const Era& next = eras[i + 1];
      // An era followed by one from May 2019 ends in April 2019; if the next begins in January, it
      // ends in December of the year before.
      endYear = next.beginMonth == 1 ? next.beginYear - 1 : next.beginYear;
      endMonth = next.beginMonth == 1 ? 12 : next.beginMonth - 1;
    }
    // A date before the oldest era gives the bare number, without 年.
    if (i == 0 && (year < era.beginYear || (year == era.beginYear && month < era.beginMonth)))
      return std::to_string(year);
    // Whole years in between match at once; the first and last year also need the month. With eras
    // from January 1989 and May 2019, April 2019 fails the newer one, then matches the older by
    // its end, 4 <= 4, and counts as year 2019 - 1989 + 1 = 31.
    const bool contains = (era.beginYear < year && year < endYear) ||
                          (year == era.beginYear && month >= era.beginMonth) ||
                          (year == endYear && (i + 1 == eras.size() || month <= endMonth));
    if (contains) return eraYearText(era.wareki, year - era.beginYear + 1);
  }
  // Reached when no era is loaded, so 2024 gives "2024年", and for years past 9999.
  return eraYearText("", year);
}

}  // namespace

// Built once from the month table and kept in its order; the reference stays valid until the
// program ends.
const std::vector<std::string>& calendarLocales() {
  static const std::vector<std::string> locales = [] {
    std::vector<std::string> out;
    for (const auto& row : kMonths) out.emplace_back(row.locale);
    return out;
  }();
  return locales;
}

const std::array<const char*, 7>& englishWeekdays() {
  static const std::array<const char*, 7> names = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  return names;
}

// All three rows are looked up before the lock is taken. An unknown locale therefore throws with
// the old names still in place, and readers wait only for the moves.
void selectCalendarNames(const std::string& locale) {
  std::vector<std::string> months = rowOf(kMonths, locale);
  std::vector<std::string> shortNames = rowOf(kShortWeekdays, locale);
  std::vector<std::string> fullNames = rowOf(kFullWeekdays, locale);
  State& s = state();
  // One lock for all three moves keeps months and weekdays from belonging to different locales.
  std::unique_lock lock(s.mutex);
  s.months = std::move(months);
  s.shortWeekdays = std::move(shortNames);
  s.fullWeekdays = std::move(fullNames);
}

std::string formatWeekdayText(int weekday, int format) {
  if (weekday < 0 || weekday > 6) throw std::exception();
  State& s = state();
  std::shared_lock lock(s.mutex);
  // Format 1 is not served here: callers take englishWeekdays for it, and any format but 0 and 2
  // gives "". The size check covers the time before a locale is selected.
  const std::vector<std::string>* names = format == 0 ? &s.shortWeekdays : format == 2 ? &s.fullWeekdays : nullptr;
  if (!names || names->size() < 7) return "";
  return (*names)[static_cast<size_t>(weekday)];
}

std::string formatMonthText(int month, const std::string& mode) {
  // Checked before the mode, so a bad month throws even when the mode is unknown.
  if (month < 1 || month > 12) throw std::exception();
  if (mode == "None") return std::to_string(month);
  if (mode == "Japanese") return std::to_string(month) + "月";
  // English uses its own table, whatever locale is selected; only "Native" depends on the
  // selection and needs the lock.
  if (mode == "English") return kEnglishMonths[static_cast<size_t>(month - 1)];
  if (mode != "Native") return "";
  State& s = state();
  std::shared_lock lock(s.mutex);
  return s.months.size() >= static_cast<size_t>(month) ? s.months[static_cast<size_t>(month - 1)] : "";
}

// The month matters only to "JapaneseCalendar", since an era can change within a year. "Native"
// appends 年 for every locale.
std::string formatYearText(int year, int month, const std::string& mode) {
  if (mode == "None") return std::to_string(year);
  if (mode == "Native") return std::to_string(year) + "年";
  if (mode == "JapaneseCalendar") return eraText(year, month);
  return "";
}

// Parsing and reading happen before the lock is taken. A document without a "gengo" array still
// replaces the list, with an empty one, after which eraText gives plain years.
void loadGengoData(const std::string& json) {
  std::vector<Era> eras;
  const nlohmann::json doc = platform::text::parseJson(json);
  if (doc.is_object()) {
    auto list = doc.find("gengo");
    if (list != doc.end() && list->is_array()) {
      for (const nlohmann::json& entry : *list) {
        if (!entry.is_object()) continue;
        Era era;
        if (auto v = entry.find("wareki"); v != entry.end()) JsonNode::convertString(*v, era.wareki);
        if (auto v = entry.find("begin_year"); v != entry.end()) JsonNode::convertInt(*v, era.beginYear);
        if (auto v = entry.find("begin_month"); v != entry.end()) JsonNode::convertInt(*v, era.beginMonth);
        // Entries keep their order from the document, which must be oldest first for eraText. An
        // entry with missing keys is still added, with those fields as Era sets them up.
        eras.push_back(std::move(era));
      }
    }
  }
  // Replaced, not appended: a second start-up must not list every era twice.
  State& s = state();
  std::unique_lock lock(s.mutex);
  s.eras = std::move(eras);
}

// Returns a copy, so the caller can walk the list after the lock is released while another thread
// loads a new one.
std::vector<Era> loadedEras() {
  State& s = state();
  std::shared_lock lock(s.mutex);
  return s.eras;
}

}  // namespace orvane::workshelf
