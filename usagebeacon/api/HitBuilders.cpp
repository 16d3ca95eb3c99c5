// The exported classes' own members: the builders and their value
// convention, the log settings, and the interfaces' special members.
#include <cstdio>

#include "usagebeacon/base/UsageBeacon.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/base/Wide.h"

namespace GoogleAnalytics {

using usagebeacon::kError;
using usagebeacon::writeLog;

ILogger::~ILogger() = default;
void ILogger::setLogLevel(LogLevel level) { usagebeacon::logstate::setLevel(static_cast<uint8_t>(level)); }
void ILogger::setLogSize(unsigned int bytes) { usagebeacon::logstate::setSizeLimit(bytes); }
// A null path is ignored, so the log file set before stays in force.
void ILogger::setLogFile(const std::u16string* path) {
  if (path) usagebeacon::logstate::setPath(usagebeacon::narrow(*path));
}

ITracker::~ITracker() = default;
IServiceManager::~IServiceManager() = default;

namespace HitBuilders {

DictionaryBuilder& DictionaryBuilder::operator=(const DictionaryBuilder& other) {
  if (this != &other) map_ = other.map_;
  return *this;
}
DictionaryBuilder::~DictionaryBuilder() = default;
// The pointer leads to the builder's own map, not to a copy: it is good only while the builder
// lives, and a later set on the builder shows through it.
ParameterMap* DictionaryBuilder::build() { return &map_; }

// A null pointer stands for an absent optional value: the key is not written, and a value it
// already has stays. The number and flag overloads below keep the same rule.
void DictionaryBuilder::set(const std::u16string& key, const std::u16string* text) {
  if (text) set(key, *text);
}
// Text is stored between double quotes, while numbers and flags are stored bare, so the stored
// form tells the text "5" from the number 5. Setting a key again replaces its value.
void DictionaryBuilder::set(const std::u16string& key, const std::u16string& text) {
  map_[key] = u"\"" + text + u"\"";
}
void DictionaryBuilder::set(const std::u16string& key, const int64_t* number) {
  if (number) map_[key] = usagebeacon::wideNumber(*number);
}
void DictionaryBuilder::set(const std::u16string& key, const double* number) {
  if (!number) return;
  // %f writes six decimals, so 1.5 becomes 1.500000. The longest finite double takes 309 digits
  // before the point; with sign, point, decimals and the ending zero that is 318 characters, which
  // fits.
  char text[512];
  std::snprintf(text, sizeof text, "%f", *number);
  map_[key] = usagebeacon::wide(text);
}
void DictionaryBuilder::set(const std::u16string& key, const bool* flag) {
  if (flag) map_[key] = *flag ? u"true" : u"false";
}
// Values are taken over as they stand, without new quotes, so they must already follow the
// convention of the other overloads. Keys found in both maps take the value from pairs.
void DictionaryBuilder::set(const ParameterMap& pairs) {
  for (const auto& [key, value] : pairs) map_[key] = value;
}

// Without a screen nothing is set and only the log tells of it. A null location falls back to the
// screen: "Home" alone gives both page_title and page_location the value "Home", quotes included.
ScreenViewBuilder::ScreenViewBuilder(const char16_t* screen, const char16_t* location) {
  if (!screen) {
    writeLog(kError, "[ScreenViewBuilder::ScreenViewBuilder] parameter screen is null");
    return;
  }
  set(u"name", std::u16string(u"page_view"));
  set(u"page_title", std::u16string(screen));
  set(u"page_location", std::u16string(location ? location : screen));
}
ScreenViewBuilder::~ScreenViewBuilder() = default;
ParameterMap* ScreenViewBuilder::build() { return DictionaryBuilder::build(); }

// Category and action are required and checked before the first set, so a refused event adds no
// pairs at all. Label and value may be null, and their keys are then left out.
EventBuilder::EventBuilder(const char16_t* category, const char16_t* action, const char16_t* label,
                           const int64_t* value) {
  if (!category) {
    writeLog(kError, "[EventBuilder::ScreenViewBuilder] parameter category is null");
    return;
  }
  if (!action) {
    writeLog(kError, "[EventBuilder::ScreenViewBuilder] parameter action is null");
    return;
  }
  set(u"name", std::u16string(u"ua_event"));
  set(u"ua_ev_category", std::u16string(category));
  set(u"ua_ev_action", std::u16string(action));
  if (label) set(u"ua_ev_label", std::u16string(label));
  set(u"ua_ev_value", value);
}
EventBuilder::~EventBuilder() = default;
ParameterMap* EventBuilder::build() { return DictionaryBuilder::build(); }

TimingBuilder::TimingBuilder(const char16_t* category, const int64_t* value, const char16_t* name,
                             const char16_t* label) {
  // Only the first missing parameter is reported, in the order category, value, name. Unlike in an
  // event, the value is required here; only the label may be null.
  const char* missing = !category ? "[TimingBuilder::ScreenViewBuilder] parameter category is null"
                        : !value  ? "[TimingBuilder::ScreenViewBuilder] parameter value is null"
                        : !name   ? "[TimingBuilder::ScreenViewBuilder] parameter name is null"
                                  : nullptr;
  if (missing) {
    writeLog(kError, missing);
    return;
  }
  set(u"name", std::u16string(u"ua_timing"));
  set(u"ua_ti_category", std::u16string(category));
  set(u"ua_ti_value", value);
  set(u"ua_ti_name", std::u16string(name));
  if (label) set(u"ua_ti_label", std::u16string(label));
}
TimingBuilder::~TimingBuilder() = default;
ParameterMap* TimingBuilder::build() { return DictionaryBuilder::build(); }

ParameterBuilder::~ParameterBuilder() = default;
ParameterMap* ParameterBuilder::build() { return DictionaryBuilder::build(); }

// Only null is refused; an empty string is stored as a pair of quotes.
void ParameterBuilder::setParamString(const char16_t* key, const char16_t* value) {
  if (!key || !value) {
    writeLog(kError, "[ParameterBuilder::setParameter] parameter is null");
    return;
  }
  set(std::u16string(key), std::u16string(value));
}
// The pointer itself is handed on, which picks the number overload, so the value is stored without
// quotes.
void ParameterBuilder::setParamNumber(const char16_t* key, const int64_t* value) {
  if (!key || !value) {
    writeLog(kError, "[ParameterBuilder::setParameter] parameter is null");
    return;
  }
  set(std::u16string(key), value);
}
void ParameterBuilder::setParamBoolean(const char16_t* key, const bool* value) {
  if (!key || !value) {
    writeLog(kError, "[ParameterBuilder::setParameter] parameter is null");
    return;
  }
  set(std::u16string(key), value);
}

}  // namespace HitBuilders
}  // namespace GoogleAnalytics

SDKParameterBuilder::~SDKParameterBuilder() = default;
