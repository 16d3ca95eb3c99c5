// The hit builders, the body writers and their limits, sampling and the rate
// limit on a clock the test turns.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "usagebeacon/api/Tracker.h"
#include "usagebeacon/base/UsageBeacon.h"
#include "usagebeacon/base/Clock.h"
#include "usagebeacon/base/Wide.h"
#include "usagebeacon/config/ServiceConfig.h"
#include "usagebeacon/hits/HitPayload.h"

using namespace usagebeacon;
using GoogleAnalytics::ParameterMap;
namespace hb = GoogleAnalytics::HitBuilders;

namespace {

// Stored texts carry their own quotes, which mark them as text and do not count towards the
// limits: 100 letters inside quotes still pass the bound of 100.
std::u16string inQuotes(const std::u16string& s) { return u"\"" + s + u"\""; }

// Everything but the event name has a value here, so a caller must put "name" into events or
// makeJsonPayload refuses the hit. Replacing user swaps the whole map, app_name included.
HitPayload filled(ParameterMap events, ParameterMap user = {{u"app_name", u"\"Planora\""}}) {
  HitPayload p(u"G-TEST");
  p.commonParameters = {{u"client_id", u"\"0000000001.0000000002\""}, {u"non_personalized_ads", u"true"}};
  p.userProperties = std::move(user);
  p.eventParameters = std::move(events);
  return p;
}

}  // namespace

TEST(HitBuilders, StoreTextsQuotedAndNumbersBare) {
  hb::ScreenViewBuilder screen(u"Home", nullptr);
  EXPECT_EQ(*screen.build(), (ParameterMap{{u"name", u"\"page_view\""}, {u"page_title", u"\"Home\""},
                                            {u"page_location", u"\"Home\""}}));
  hb::EventBuilder event(u"cat", u"act", nullptr, nullptr);
  // The null label and the null value add no entry, so three remain.
  EXPECT_EQ(event.build()->size(), 3u);
  hb::EventBuilder noAction(u"cat", nullptr, nullptr, nullptr);
  // Without an action the whole map is left empty, not half filled.
  EXPECT_TRUE(noAction.build()->empty());
  const int64_t five = -5;
  const bool no = false;
  hb::ParameterBuilder p;
  p.setParamNumber(u"n", &five);
  p.setParamBoolean(u"b", &no);
  // Storing only wraps the text in quotes, so a text with quotes of its own ends up with two at
  // each end; escaping waits until the body is written. Setting s2 again replaces its value, and a
  // null key adds nothing.
  p.setParamString(u"s", u"\"x\"");
  p.setParamString(u"s2", u"one");
  p.setParamString(u"s2", u"two");
  p.setParamString(nullptr, u"lost");
  EXPECT_EQ(*p.build(), (ParameterMap{{u"n", u"-5"}, {u"b", u"false"}, {u"s", u"\"\"x\"\""}, {u"s2", u"\"two\""}}));
  hb::ParameterBuilder copy(p);
  // An assignment that cleared its own map before copying from the source would lose every entry
  // here.
  copy = copy;
  EXPECT_EQ(*copy.build(), *p.build());
}

TEST(HitPayload, WritesValidJsonWithEveryControlCharacterEscaped) {
  struct Case {
    std::u16string stored;
    std::u16string written;
  };
  // Only the outer pair of quotes is taken off and what lies between is escaped, so the quotes
  // around hi come out as \". Bare numbers and true pass as JSON literals, while other bare text
  // falls back to being quoted.
  const Case cases[] = {
      {u"\"a\tb\"", u"\"a\\tb\""},       {u"\"say \"hi\"\"", u"\"say \\\"hi\\\"\""},
      {u"\"\x01\"", u"\"\\u0001\""},     {u"\"\"", u"\"\""},
      {u"12", u"12"},                    {u"true", u"true"},
      {u"-3.500000", u"-3.500000"},      {u"bare text", u"\"bare text\""},
      {u"\"back\\slash\"", u"\"back\\\\slash\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writtenValue(c.stored), c.written) << narrow(c.stored);
    HitPayload p = filled({{u"name", u"\"page_view\""}, {u"v", c.stored}});
    ASSERT_TRUE(p.makeJsonPayload()) << narrow(c.stored);
    // Parsing without exceptions lets a broken body be printed by the assertion below.
    auto json = nlohmann::json::parse(narrow(p._jsonPayload), nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << narrow(p._jsonPayload);
    EXPECT_EQ(json["events"][0]["name"], "page_view");
    EXPECT_EQ(json["user_properties"]["app_name"]["value"], "Planora");
  }
}

TEST(HitPayload, LimitsCountUtf16Units) {
  const std::u16string astral = u"\U0001F600";  // two UTF-16 units
  struct Case {
    const char* what;
    ParameterMap events;
    ParameterMap user;
    bool ok;
  };
  const ParameterMap app{{u"app_name", u"\"P\""}};
  const std::u16string name = u"\"page_view\"";
  // Each row stands at a limit or one step over it, with the rest of the hit valid, so a failure
  // points at one rule. Event values stop at 100 units, keys and event names at 40, user values at
  // 36. A key must begin with a letter and may hold underscores but no hyphen.
  const Case cases[] = {
      {"value of 100 units", {{u"name", name}, {u"v", inQuotes(std::u16string(100, u'x'))}}, app, true},
      {"value of 101 units", {{u"name", name}, {u"v", inQuotes(std::u16string(101, u'x'))}}, app, false},
      {"50 astral characters are 100 units", {{u"name", name}, {u"v", inQuotes([&] {
         // The string's repeat constructor takes a single unit, and this character needs two, so
         // the text is built by appending.
         std::u16string s;
         for (int i = 0; i < 50; ++i) s += astral;
         return s;
       }())}}, app, true},
      {"51 astral characters are 102 units", {{u"name", name}, {u"v", inQuotes([&] {
         std::u16string s;
         for (int i = 0; i < 51; ++i) s += astral;
         return s;
       }())}}, app, false},
      {"key of 40", {{u"name", name}, {std::u16string(40, u'k'), u"1"}}, app, true},
      {"key of 41", {{u"name", name}, {std::u16string(41, u'k'), u"1"}}, app, false},
      {"name of 40", {{u"name", inQuotes(std::u16string(40, u'n'))}}, app, true},
      {"name of 41", {{u"name", inQuotes(std::u16string(41, u'n'))}}, app, false},
      {"key a_b", {{u"name", name}, {u"a_b", u"1"}}, app, true},
      {"key from a digit", {{u"name", name}, {u"1a", u"1"}}, app, false},
      {"key with a hyphen", {{u"name", name}, {u"a-b", u"1"}}, app, false},
      {"key from an underscore", {{u"name", name}, {u"_a", u"1"}}, app, false},
      {"no name", {{u"v", u"1"}}, app, false},
      {"user value of 36", {{u"name", name}}, {{u"p", inQuotes(std::u16string(36, u'v'))}}, true},
      {"user value of 18 astral characters", {{u"name", name}}, {{u"p", inQuotes([&] {
         std::u16string s;
         // 18 characters of two units each make exactly 36.
         for (int i = 0; i < 18; ++i) s += astral;
         return s;
       }())}}, true},
      {"user value of 37", {{u"name", name}}, {{u"p", inQuotes(std::u16string(37, u'v'))}}, false},
      {"user key of 25", {{u"name", name}}, {{std::u16string(25, u'k'), u"\"v\""}}, false},
  };
  for (const auto& c : cases) {
    HitPayload p = filled(c.events, c.user);
    EXPECT_EQ(p.makeJsonPayload(), c.ok) << c.what;
  }
  ParameterMap many;
  // p0 to p25 are 26 user properties, one too many; erasing p0 leaves the 25 that are allowed.
  for (int i = 0; i < 26; ++i) many[u"p" + wideNumber(i)] = u"\"v\"";
  EXPECT_FALSE(filled({{u"name", name}}, many).makeJsonPayload());
  many.erase(u"p0");
  EXPECT_TRUE(filled({{u"name", name}}, many).makeJsonPayload());
}

TEST(HitPayload, BodyLimitIsCountedInUtf16Units) {
  // Grow the common members until the body sits at the limit, then one unit over.
  HitPayload probe = filled({{u"name", u"\"page_view\""}});
  // An empty pad already pays for its key, quotes and separators, so each unit put inside it later
  // adds exactly one to the measured size.
  probe.commonParameters[u"pad"] = u"\"\"";
  ASSERT_TRUE(probe.makeJsonPayload());
  const size_t base = probe._jsonPayload.size();
  for (size_t extra : {size_t{0}, size_t{1}}) {
    HitPayload p = filled({{u"name", u"\"page_view\""}});
    // With extra at 0 the body comes to exactly kMaxBodyUnits, with 1 it is a single unit over.
    const size_t units = kMaxBodyUnits - base + extra;
    std::u16string pad;
    while (pad.size() + 2 <= units) pad += u"\U0001F600";
    // The pairs fill an even count, and one x makes up an odd remainder. Each pair is two units
    // but four bytes in UTF-8, so a limit counted in bytes would refuse the first body as well.
    if (pad.size() < units) pad += u'x';
    p.commonParameters[u"pad"] = inQuotes(pad);
    EXPECT_EQ(p.makeJsonPayload(), extra == 0) << units;
  }
}

TEST(HitPayload, StampsDifferInATightLoop) {
  // With the clock standing still, the time alone cannot tell the two stamps apart.
  ScopedClock still([] { return int64_t{17000000000000000}; });
  HitPayload a(u"G-X"), b(u"G-X");
  EXPECT_NE(a.timestamp, b.timestamp);
}

TEST(Sampling, Fnv1aHashesUtf16LittleEndianBytes) {
  struct Case {
    std::u16string text;
    uint32_t hash;
  };
  // Worked by hand from the bytes: "a" is 61 00, U+1F600 is 3D D8 00 DE.
  const Case cases[] = {
      {u"", 2166136261u},
      {u"a", [] {
         // The byte is mixed in before the multiplication, which is what makes this FNV-1a and not
         // FNV-1; uint32_t wraps modulo 2^32 as the hash requires.
         uint32_t h = 2166136261u;
         for (uint8_t b : {0x61, 0x00}) h = (h ^ b) * 16777619u;
         return h;
       }()},
      {u"\U0001F600", [] {
         uint32_t h = 2166136261u;
         for (uint8_t b : {0x3D, 0xD8, 0x00, 0xDE}) h = (h ^ b) * 16777619u;
         return h;
       }()},
  };
  // The empty text goes through no round, so its hash is the starting value itself.
  for (const auto& c : cases) EXPECT_EQ(fnv1a(c.text), c.hash) << narrow(c.text);
}

TEST(RateLimit, BurstOf59ThenWholeSecondsOfRefill) {
  int64_t now = 17000000000000000;
  ScopedClock clock([&] { return now; });
  TokenBucket bucket;
  int passed = 0;
  // All sixty calls fall on one instant, so nothing is refilled between them. The last is refused
  // with one token still in the bucket, which the sums below start from.
  for (int i = 0; i < 60; ++i) passed += bucket.consume(1.0) ? 1 : 0;
  EXPECT_EQ(passed, 59);
  now += 9000000;  // 0.9 s: no whole second, and the fraction is dropped
  EXPECT_FALSE(bucket.consume(1.0));
  // Had the first 0.9 s been carried over, 1.8 s would hold a whole second by now.
  now += 9000000;
  EXPECT_FALSE(bucket.consume(1.0));
  now += 40000000;  // 4 s: 2 tokens more than the 1 left
  // 1 token left plus 2 refilled makes 3: two calls bring it back to 1, and the third is refused.
  EXPECT_TRUE(bucket.consume(1.0));
  EXPECT_TRUE(bucket.consume(1.0));
  EXPECT_FALSE(bucket.consume(1.0));
}

TEST(ClientId, TwoMadeInOneSecondDiffer) {
  ScopedClock still([] { return int64_t{17000000000000000}; });
  // The frozen clock gives both ids the same time, so another part has to differ.
  const std::u16string a = ServiceConfig::makeClientId(), b = ServiceConfig::makeClientId();
  EXPECT_NE(a, b);
  // Ten characters, a dot at index 10 and ten more make 21.
  ASSERT_EQ(a.size(), 21u);
  EXPECT_EQ(a[10], u'.');
}
