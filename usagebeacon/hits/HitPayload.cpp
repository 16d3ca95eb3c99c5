/*
 * Turns a hit's three parameter maps into one JSON body and hands out the stamps that tell hits
 * apart. makeJsonPayload runs the three creaters in turn and joins their texts only when all have
 * answered true. Stored values are strings, and a surrounding pair of quotes marks one as text:
 * writtenValue uses that mark to choose between a JSON string and a bare literal, while the length
 * checks on values measure the text without it. The only state shared between hits is the last
 * stamp kept inside uniqueTimestamp.
 */
#include "usagebeacon/hits/HitPayload.h"

#include <atomic>
#include <cstdio>

#include "usagebeacon/base/Clock.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/base/Wide.h"

namespace usagebeacon {
namespace {

// Lengths are compared with size(), so they count UTF-16 units: a character written as a surrogate
// pair takes two.
constexpr size_t kMaxUserProperties = 25;
constexpr size_t kMaxUserKey = 24;
constexpr size_t kMaxUserValue = 36;
constexpr size_t kMaxEventName = 40;
constexpr size_t kMaxParamKey = 40;
constexpr size_t kMaxParamValue = 100;

// The size test keeps a lone quote from serving as both opening and closing mark; stripQuotes
// relies on it when it takes size() - 2.
bool isQuoted(const std::u16string& s) { return s.size() >= 2 && s.front() == u'"' && s.back() == u'"'; }

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A bare value must read as a JSON literal, or the body would not parse.
bool isJsonLiteral(const std::u16string& v) {
  if (v == u"true" || v == u"false" || v == u"null") return true;
  // An optional minus, digits, then optionally a point with digits after it: -12.5 passes, while
  // 5., .5 and 1e3 fail and are written as strings.
  size_t i = 0;
  if (i < v.size() && v[i] == u'-') ++i;
  const size_t start = i;
  while (i < v.size() && isAsciiDigit(v[i])) ++i;
  if (i == start) return false;
  if (i < v.size() && v[i] == u'.') {
    const size_t frac = ++i;
    while (i < v.size() && isAsciiDigit(v[i])) ++i;
    if (i == frac) return false;
  }
  return i == v.size();
}

std::u16string member(const std::u16string& key, const std::u16string& stored) {
  return u"\"" + escapeJson(key) + u"\":" + writtenValue(stored);
}

void fail(const char* message) { writeLog(kError, message); }
void fail(const char* message, const std::u16string& detail) {
  writeLog(kError, message);
  writeLog(kError, detail);
}

}  // namespace

int64_t uniqueTimestamp() {
  static std::atomic<int64_t> last{0};
  int64_t previous = last.load();
  for (;;) {
    int64_t now = clockTicks() * 100;
    // A clock that stands still (or a test's) still gives a new stamp.
    if (now <= previous) now = previous + 1;
    // A failed exchange reloads previous with the value now stored, so the next round compares
    // against the newest stamp and two threads cannot both return the same one. With last at 500
    // and the clock giving 500, the stamp is 501.
    if (last.compare_exchange_weak(previous, now)) return now;
  }
}

HitPayload::HitPayload(std::u16string id) : timestamp(uniqueTimestamp()), folderId(std::move(id)) {}
// Takes the stamp as given, so it still matches the saved file, and leaves the counter in
// uniqueTimestamp untouched.
HitPayload::HitPayload(std::u16string id, int64_t stamp) : timestamp(stamp), folderId(std::move(id)) {}

// Removes one pair only; quotes further inside are part of the text and are left for escapeJson to
// escape.
std::u16string stripQuotes(const std::u16string& stored) {
  return isQuoted(stored) ? stored.substr(1, stored.size() - 2) : stored;
}

std::u16string escapeJson(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'\b': out += u"\\b"; break;
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\f': out += u"\\f"; break;
      case u'\r': out += u"\\r"; break;
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      default:
        if (c < 0x20) {
          // Other control characters would make the body invalid JSON.
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
          out += wide(hex);
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::u16string writtenValue(const std::u16string& stored) {
  // The quotes are tested before the literal: "123" stored with quotes stays a string, while a
  // bare 123 goes out as a number. A bare value that is no literal, the empty one included, is
  // quoted here.
  if (isQuoted(stored)) return u"\"" + escapeJson(stripQuotes(stored)) + u"\"";
  if (isJsonLiteral(stored)) return stored;
  return u"\"" + escapeJson(stored) + u"\"";
}

bool isValidParameterName(const std::u16string& stored) {
  const std::u16string name = stripQuotes(stored);
  // The empty test must come first, since front() needs a character. item_1 passes; 1item and
  // _item do not.
  if (name.empty() || !isAsciiLetter(name.front())) return false;
  for (char16_t c : name) {
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'_') return false;
  }
  return true;
}

bool CommonCreater::create(std::u16string& out, const ParameterMap& map) {
  if (map.empty()) {
    fail("[CommonCreater::create] common parameter is not set.");
    return false;
  }
  // The loop places commas by asking whether out is still empty, so text left from the caller
  // would put a comma before the first member.
  out.clear();
  for (const auto& [key, value] : map) {
    if (!out.empty()) out += u',';
    out += member(key, value);
  }
  return true;
}

bool UserPropertiesCreater::create(std::u16string& out, const ParameterMap& map) {
  if (map.empty()) {
    fail("[UserPropertiesCreater::create] user_properties is not set.");
    return false;
  }
  if (map.size() > kMaxUserProperties) {
    writeLog(kError, "[UserPropertiesCreater::create] user_properties exceeds the maximum number : " +
                         std::to_string(map.size()));
    return false;
  }
  out = u"\"user_properties\":{";
  for (const auto& [key, value] : map) {
    if (key.size() > kMaxUserKey) {
      fail("[UserPropertiesCreater::create] maximum number of characters in key exceeded.",
           u"[UserPropertiesCreater::create] key:" + key);
      return false;
    }
    // The limit applies to the text without its quotes: a value of 36 units stored in quotes has
    // size 38 and still passes.
    const std::u16string stripped = stripQuotes(value);
    if (stripped.size() > kMaxUserValue) {
      fail("[UserPropertiesCreater::create] maximum number of characters in value exceeded.",
           u"[UserPropertiesCreater::create] key:" + key + u" value:" + stripped);
      return false;
    }
    out += u"\"" + escapeJson(key) + u"\":{\"value\":" + writtenValue(value) + u"},";
  }
  // Each entry ends in a comma; the last one is overwritten with the brace that closes
  // user_properties. The empty-map check above guarantees there is an entry.
  out.back() = u'}';
  return true;
}

bool EventsCreater::create(std::u16string& out, ParameterMap& map) {
  if (map.empty()) {
    fail("[EventsCreater::create] events is not set.");
    return false;
  }
  out = u"\"events\":[{";
  auto name = map.find(u"name");
  if (name == map.end()) {
    fail("[EventsCreater::create] events name is not set.");
    return false;
  }
  const std::u16string stripped = stripQuotes(name->second);
  if (!isValidParameterName(name->second)) {
    fail("[EventsCreater::create] value format error.", u"[EventsCreater::create] value:" + stripped);
    return false;
  }
  if (stripped.size() > kMaxEventName) {
    fail("[EventsCreater::create] maximum number of characters in value exceeded.",
         u"[EventsCreater::create] key:name value:" + stripped);
    return false;
  }
  out += u"\"name\":" + writtenValue(name->second);
  // The name is written beside params, not in it, so it leaves the map before createParamsr runs.
  // The caller's map stays changed, and building again needs the name set again.
  map.erase(name);
  // An event with only a name gets no params group. createParamsr must not see an empty map: its
  // last step would overwrite the opening brace instead of a comma.
  if (!map.empty()) {
    std::u16string params;
    if (!createParamsr(params, map)) return false;
    out += u"," + params;
  }
  out += u"}]";
  return true;
}

bool EventsCreater::createParamsr(std::u16string& out, const ParameterMap& map) {
  out = u"\"params\":{";
  for (const auto& [key, value] : map) {
    if (!isValidParameterName(key)) {
      fail("[EventsCreater::createParamsr] key format error.", u"[EventsCreater::createParamsr] key:" + key);
      return false;
    }
    if (key.size() > kMaxParamKey) {
      fail("[EventsCreater::createParamsr] maximum number of characters in key exceeded.",
           u"[EventsCreater::createParamsr] key:" + key);
      return false;
    }
    const std::u16string stripped = stripQuotes(value);
    if (stripped.size() > kMaxParamValue) {
      fail("[EventsCreater::createParamsr] maximum number of characters in value exceeded.",
           u"[EventsCreater::createParamsr] key:" + key + u" value:" + stripped);
      return false;
    }
    out += member(key, value) + u",";
  }
  out.back() = u'}';
  return true;
}

bool HitPayload::makeJsonPayload() {
  // The groups are built in locals, so a failure leaves _jsonPayload as it was. Events come last
  // because of what they do to their map: a failure in either earlier group leaves eventParameters
  // whole.
  std::u16string common, user, events;
  if (!CommonCreater::create(common, commonParameters) || !UserPropertiesCreater::create(user, userProperties) ||
      !EventsCreater::create(events, eventParameters)) {
    writeLog(kError, "makeJsonPayload faild ");
    return false;
  }
  std::u16string body = u"{" + common + u"," + user + u"," + events + u"}";
  // A body of exactly kMaxBodyUnits passes; the size is taken before the text is narrowed for
  // saving or sending.
  if (body.size() > kMaxBodyUnits) {
    writeLog(kError, "makeJsonPayload size over : " + std::to_string(body.size()));
    return false;
  }
  _jsonPayload = std::move(body);
  // The body carries the client and user ids: only at the most detailed level.
  writeLog(kVerbose, u"HitPayloade makeJsonPayload _jsonPayload : " + _jsonPayload);
  return true;
}

}  // namespace usagebeacon
