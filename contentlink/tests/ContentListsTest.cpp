// The pure parts of the content client: update times, the list filter, the
// server information address, and the library's exports as callers bind them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "contentlink/access/KavoAccessor.h"
#include "contentlink/base/ContentLink.h"
#include "contentlink/base/ContentLists.h"
#include "contentlink/jobs/Jobs.h"
#include "platform/dynlib/Library.h"
#include "platform/text/BoundedJson.h"

namespace {

using namespace contentlink;

// 20788 days of 86400 seconds, plus 14400 seconds for the four hours. The accepted spellings of
// this instant in the table below must all read to this number.
constexpr int64_t k20261201T0400Z = 1796097600;

// The range applies to the instant once the zone is taken off: 01:30 at -0230 becomes 04:00 UTC,
// while midnight of 1970-01-01 at +01:00 becomes -3600 and is refused. The limits are tested on
// both sides: the last second of the year 3000 is read and the next one refused, second 0 is read
// and the one before it refused.
TEST(ContentUpdateTime, ReadsIsoFormsAndRefusesTheRest) {
  struct Case {
    const char* text;
    // Empty stands for a refusal. Zero cannot, since it is the valid time of the epoch itself.
    std::optional<int64_t> seconds;
  } cases[] = {
      {"2026-12-01T13:00:00+09:00", k20261201T0400Z},  // 13:00 is read as 13:00, the zone applied
      {"2026-12-01T04:00:00Z", k20261201T0400Z},
      {"2026-12-01 04:00:00Z", k20261201T0400Z},
      {"2026-12-01T04:00:00", k20261201T0400Z},  // no zone: UTC
      {"2026-12-01T04:00:00.250+00:00", k20261201T0400Z},
      {"2026-12-01T01:30:00-0230", k20261201T0400Z},
      {"2026-12-01T07:00:00+03", k20261201T0400Z},
      {"2026-12-01T 13:00:00+09:00", k20261201T0400Z},  // two characters between day and hour
      {"2026-12-01t04:00:00z", k20261201T0400Z},
      {"1970-01-01T00:00:00Z", 0},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"3000-12-31T23:59:59Z", 32535215999},
      {"3001-01-01T00:00:00Z", std::nullopt},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"1970-01-01T00:00:00+01:00", std::nullopt},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-12-01T24:00:00Z", std::nullopt},
      {"2026-12-01T13:00:00+09:00junk", std::nullopt},
      {"2026-12-01", std::nullopt},
      {"20261201T130000Z", std::nullopt},
      {" 2026-12-01T13:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUpdateTime(c.text), c.seconds) << c.text;
  // Text far longer than any date must be refused like other bad input, not overflow a number
  // while it is read.
  EXPECT_EQ(ParseUpdateTime(std::string(300, '9')), std::nullopt);
}

// An entry stays when each of its three fields admits the caller, here res_id "2", area_id "US"
// and lang_id "ja". A field admits by being "ALL", by being empty, or by holding the value between
// its commas. So e passes with three empty fields, g passes because "US," and ",ja" still contain
// the whole values, and f falls out on "EU".
TEST(ContentListFilter, KeepsTheCallersEntriesAndSurvivesHostileLists) {
  const std::string list = R"({"content_list":[
      {"id":"a","area_id":"JP,US","lang_id":"ALL","res_id":"","z":1,"b":2},
      {"id":"b","area_id":" JP","lang_id":"ja","res_id":"ALL"},
      {"id":"c","lang_id":"ja","res_id":"ALL"},
      {"id":"d","area_id":"ALL","lang_id":7,"res_id":"ALL"},
      "not an entry",
      {"id":"e","area_id":"","lang_id":"","res_id":""},
      {"id":"f","area_id":"EU","lang_id":"ja","res_id":"ALL"},
      {"id":"g","area_id":"US,","lang_id":",ja","res_id":"2"}]})";
  const auto kept = nlohmann::json::parse(FilterContentList(list, "2", "US", "ja"));
  std::string ids;
  // The ids are joined in the order of the answer, so this checks the order of the kept entries as
  // well as their choice.
  for (const auto& e : kept["content_list"]) ids += e["id"].get<std::string>();
  // b: a leading blank is part of the value; c, d: a missing or non-text field costs only that entry.
  EXPECT_EQ(ids, "aeg");
  // Each entry unchanged, its members in name order, no white space.
  EXPECT_EQ(FilterContentList(list, "2", "US", "ja").rfind(R"({"content_list":[{"area_id":"JP,US","b":2,"id":"a",)", 0), 0u);

  // An unreadable text, a list of the wrong type and a readable list with no entry for the caller
  // all give the same answer, a null list and not an empty array.
  for (const char* none : {"", "not json", "[]", "{}", R"({"content_list":null})", R"({"content_list":{"a":1}})",
                           R"({"content_list":[{"id":"f","area_id":"EU","lang_id":"ja","res_id":"ALL"}]})"})
    EXPECT_EQ(FilterContentList(none, "2", "US", "ja"), R"({"content_list":null})") << none;
}

// One entry for every caller with a member nested `depth` arrays deep: the
// text is nested depth + 3 levels in all.
std::string deepList(size_t depth) {
  // The three extra levels are the outer object, the list array and the entry object. The members
  // are already in name order and without blanks, so a text that is admitted can be compared with
  // the filter's output byte for byte.
  return R"({"content_list":[{"area_id":"ALL","id":"deep","lang_id":"ALL","nest":)" + std::string(depth, '[') +
         std::string(depth, ']') + R"(,"res_id":"ALL"}]})";
}

TEST(ContentListFilter, ReadsWhatTheBoundedReaderAdmitsAndNoMore) {
  constexpr char kNoList[] = R"({"content_list":null})";
  // At the bound the entry is copied and written out whole, unchanged.
  const std::string admitted = deepList(platform::text::kMaxJsonDepth - 3);
  EXPECT_EQ(FilterContentList(admitted, "2", "US", "ja"), admitted);
  // The id alone fills the byte limit, so the text around it pushes the whole over, although its
  // nesting is shallow.
  const std::string huge = R"({"content_list":[{"area_id":"ALL","lang_id":"ALL","res_id":"ALL","id":")" +
                           std::string(platform::text::kMaxAnswerJsonBytes, 'x') + R"("}]})";
  // The first text has kMaxJsonDepth + 1 levels, one past the text admitted above. The message
  // prints the size because the texts themselves are too long for a test log.
  for (const std::string& hostile : {deepList(platform::text::kMaxJsonDepth - 2), deepList(100000), huge})
    EXPECT_EQ(FilterContentList(hostile, "2", "US", "ja"), kNoList) << hostile.size();

  // Server information that cannot be read has no list in it.
  CInitialize job;
  // The list after the deep member is well formed and has the wanted type, so a reader that
  // skipped or cut off the deep part would find it. The text has to be refused as a whole.
  const std::string info = R"({"deep":)" + std::string(100000, '[') + std::string(100000, ']') +
                           R"(,"content_list":[{"list_type":"template","list_url":"https://h/t","update_time":"2026-12-01T04:00:00Z"}]})";
  std::string url;
  int64_t time = 0;
  EXPECT_FALSE(job.GetServerInfomation(info, "template", url, time));
}

TEST(ContentListFilter, SplitsCommaListsExactly) {
  using V = std::vector<std::string>;
  // An empty text has no parts, but once there is a comma every gap counts: ",a,,b," has five
  // parts, three of them empty.
  EXPECT_EQ(SplitCommaList(""), V{});
  EXPECT_EQ(SplitCommaList("a"), V{"a"});
  EXPECT_EQ(SplitCommaList(",a,,b,"), (V{"", "a", "", "b"}));
  EXPECT_TRUE(ContainsValue("JP,US", "US"));
  EXPECT_FALSE(ContainsValue("JP,US", "us"));
  // The empty value is compared like any other: it is found only where the list has an empty part,
  // as in the next case but not here.
  EXPECT_FALSE(ContainsValue("JP,US", ""));
  EXPECT_TRUE(ContainsValue("JP,,US", ""));
}

// The expectations fit a comparison of the first three characters: "pickup" is answered by the
// earlier "pic_a", and "undated" by "und", while "info" does not match "in". The order of entries
// therefore decides, and types that share their first three characters hide one another.
TEST(ContentServerInformation, FindsTheFirstListOfItsTypeAndReadsItsTime) {
  CInitialize job;
  const std::string info = R"({"content_list":[
      {"list_type":"pic_a","list_url":"https://h/a","update_time":"2026-12-01T04:00:00Z"},
      {"list_type":"pickup","list_url":"https://h/p","update_time":"2026-12-01T05:00:00Z"},
      {"list_type":"in","list_url":"https://h/in","update_time":"2026-12-01T04:00:00Z"},
      {"list_type":"und","list_url":"https://h/u"},
      {"list_type":"undated","list_url":"https://h/u2","update_time":"2026-12-01T04:00:00Z"},
      {"list_type":"bad","list_url":"https://h/b","update_time":"yesterday"}]})";
  std::string url;
  int64_t time = 0;
  ASSERT_TRUE(job.GetServerInfomation(info, "pickup", url, time));
  EXPECT_EQ(url, "https://h/a");
  // The entry named "pickup" says 05:00, so 04:00 shows that address and time come from the same
  // entry.
  EXPECT_EQ(time, k20261201T0400Z);
  ASSERT_TRUE(job.GetServerInfomation(info, "in", url, time));
  EXPECT_EQ(url, "https://h/in");
  EXPECT_FALSE(job.GetServerInfomation(info, "info", url, time));
  EXPECT_FALSE(job.GetServerInfomation(info, "undated", url, time));  // its first match has no time
  EXPECT_FALSE(job.GetServerInfomation(info, "bad", url, time));
  EXPECT_FALSE(job.GetServerInfomation("<html>", "pickup", url, time));
}

// The "&", "=" and blank inside the language must be escaped, or "x=1" would reach the server as a
// parameter of its own.
TEST(ContentServerInformation, EncodesEveryQueryValue) {
  CInitialize job;
  RequestSlot slot;
  slot.serverUrl = "https://h/info/";
  slot.listName = "templates";
  slot.appVersion = "1.2.0";
  slot.region = "JP";
  slot.area = "JP";
  slot.language = "ja&x=1 y";
  job.SetProperties(slot);
  EXPECT_EQ(job.RequestUrl(), "https://h/info/?OSV=W10.0&FNC=templates&SFV=1.2.0&RES=JP&ARA=JP&LNG=ja%26x%3D1%20y");
  // An address that already has a query is continued with "&" instead of a second "?".
  slot.serverUrl = "https://h/info?k=v";
  job.SetProperties(slot);
  EXPECT_EQ(job.RequestUrl().rfind("https://h/info?k=v&OSV=W10.0&", 0), 0u);

  // A slash is added only where the address has no path. The two slashes of the scheme do not
  // count as one, and an address without a scheme follows the same rule.
  EXPECT_EQ(KavoAccessor::WithPath("https://h:8443"), "https://h:8443/");
  EXPECT_EQ(KavoAccessor::WithPath("https://h/info"), "https://h/info");
  EXPECT_EQ(KavoAccessor::WithPath("h"), "h/");
  EXPECT_EQ(KavoAccessor::WithPath("host/x"), "host/x");
}

// Without the variable the path is relative, so the tests then have to run from the folder that
// holds build/dev.
std::string libraryPath() {
  const char* build = std::getenv("ORVANE_BUILD_DIR");
  return std::string(build ? build : "build/dev") + "/lib/libcontentlink.so";
}

TEST(ContentLinkLibrary, BindsEveryExportByName) {
  platform::dynlib::Library library;
  ASSERT_TRUE(library.open(libraryPath())) << library.error();
  // Callers look the functions up at run time, so a renamed or mangled export would break them
  // without any link error. Each name here has to stay as it is.
  for (const char* name :
       {"CONTENTLINK_Initialize", "CONTENTLINK_GetContentsList", "CONTENTLINK_GetThumbnails", "CONTENTLINK_GetContent",
        "CONTENTLINK_GetContentsAdditionalList", "CONTENTLINK_Cancel", "CONTENTLINK_GetKeyFromObject",
        "CONTENTLINK_GetNumberOfKeysFromObject", "CONTENTLINK_GetStringFromObject", "CONTENTLINK_GetNumberFromObject",
        "CONTENTLINK_GetBooleanFromObject", "CONTENTLINK_GetObjectFromObject", "CONTENTLINK_GetArrayFromObject",
        "CONTENTLINK_GetNumberOfArray", "CONTENTLINK_GetStringFromArray", "CONTENTLINK_GetNumberFromArray",
        "CONTENTLINK_GetBooleanFromArray", "CONTENTLINK_GetObjectFromArray", "CONTENTLINK_ReleaseObject"})
    EXPECT_NE(library.symbol(name), nullptr) << name;
  // A C++ mangled name must not resolve, which keeps internals out of what callers can bind.
  EXPECT_EQ(library.symbol("_ZN11contentlink3LogEv"), nullptr);
}

// Unloading the library frees its log and its object handles: the leak
// checker would see blocks no mapped memory points to any more.
TEST(ContentLinkLibrary, UnloadLeavesNothingOnTheHeap) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the leak checker runs with the sanitizers";
#else
  platform::dynlib::Library library;
  ASSERT_TRUE(library.open(libraryPath())) << library.error();
  // These calls make the library run its own code before it is unloaded. decltype takes just the
  // pointer type from the header; the function called is the one found in the loaded library.
  library.function<decltype(&CONTENTLINK_Cancel)>("CONTENTLINK_Cancel")();
  library.function<decltype(&CONTENTLINK_GetNumberOfKeysFromObject)>("CONTENTLINK_GetNumberOfKeysFromObject")(nullptr);
  library.close();
  // The check must follow close(), since it is about what the unload leaves behind. The
  // recoverable form returns nonzero on a leak and lets the process go on, so the leak becomes an
  // ordinary test failure.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
