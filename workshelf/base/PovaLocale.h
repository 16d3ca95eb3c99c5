#pragma once
// The user's locale as the data manager uses it: seven texts derived once, at
// start-up, from the user's default locale through fixed tables.
#include <mutex>
#include <string>

namespace orvane::workshelf {

// Two eras, Showa from December 1926 and Heisei from January 1989: what the
// era text is when the resource file cannot be used.
extern const char* const kBuiltInGengoText;

class PovaLocale {
 public:
  struct Texts {
    std::string locale;           // "ja_JP", one of the calendar locales
    std::string language;         // "jp"
    std::string REGION;           // "asia"
    std::string AREA;             // "JP" or "Others"
    std::string LANG;             // "JP"
    std::string gengo;            // the era table, a JSON text
    std::string contentLanguage;  // "ja"
  };

  static PovaLocale& getInstance();

  // Reads the user's locale and the era file.
  void Initialize();
  // The tables' answers for an ISO 639 language, ISO 3166 country and ANSI
  // code page, with the era file's text (the built-in table when that text
  // is not an era table).
  void initializeFrom(const std::string& languageName, const std::string& country,
                      const std::string& codePage, const std::string& gengoText);
  Texts texts() const;

 private:
  PovaLocale() = default;
  mutable std::mutex mutex_;
  Texts texts_;
};

// The whole text of gengo_data.json in the resource folder; "" when it is
// missing or unreadable.
std::string readGengoData();
// True for a JSON object whose "gengo" member is an array.
bool isGengoTable(const std::string& text);
// The answer of getLocale: the locale texts and the era table. Values are
// written as JSON strings, so the answer is JSON whatever they hold.
std::string getLocaleText();

}  // namespace orvane::workshelf
