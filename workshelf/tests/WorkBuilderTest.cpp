/*
 * Builds works from generated template packages and checks the JSON that comes out: names,
 * settings, pages and calendar dates. build() takes the inputs from a package and parses the
 * result of createWork, while groupText() picks single texts out of the page SVG. The WorkBuilder
 * is one shared instance and keeps the user holidays between calls, so a test that sets them must
 * clear them again. The last test checks the separate functions that make the JSON entries for
 * images, lists, frames and stamps.
 */
#include "workshelf/works/model/WorkBuilder.h"

#include <gtest/gtest.h>

#include <ctime>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "workshelf/tests/fixtures/TemplateFixtures.h"
#include "workshelf/works/calendar/CalendarTexts.h"
#include "workshelf/works/model/WorkEntries.h"
#include "workshelf/works/template/TemplatePackage.h"
#include "workshelf/works/template/ThemeReaders.h"

using namespace orvane::workshelf;
using fixtures::TemplateKind;
using nlohmann::json;

namespace {

// Category and subcategory are read from the theme itself, so the theme readers are exercised as
// well. An empty templatePattern means the package's own; a test passes another one to change a
// single setting.
json build(const fixtures::TemplatePackageFiles& p, const std::string& language = "en",
           const std::string& templatePattern = "") {
  const std::string category = readThemeCategory(p.theme);
  return json::parse(WorkBuilder::getInstance().createWork(
      category, readThemeSubCategory(p.theme), "WORK-1", p.paperOrientation, p.paperSize, language,
      fixtures::resourceText(TemplatePackage::kDefaultFontSizeFile), p.themeExInfo, p.pageSvg,
      templatePattern.empty() ? p.templatePattern : templatePattern, p.workInfoPattern));
}

// The text of the group's first text element; an emptied one is <text .../>.
std::string groupText(const std::string& svg, const std::string& id) {
  const size_t group = svg.find("id=\"" + id + "\"");
  if (group == std::string::npos) return "<none>";
  const size_t text = svg.find("<text", group);
  const size_t close = svg.find('>', text);
  if (text == std::string::npos || close == std::string::npos) return "<none>";
  if (svg[close - 1] == '/') return "";
  return svg.substr(close + 1, svg.find('<', close) - close - 1);
}

struct Now {
  int year, month;
};
// tm_year counts from 1900 and tm_mon from 0, so both are shifted to give the calendar year and a
// month from 1 to 12.
Now now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1};
}

}  // namespace

TEST(WorkBuilder, EveryKindOfTemplateGivesAWork) {
  TempDir dir;
  for (TemplateKind kind : fixtures::allTemplateKinds()) {
    const auto p = fixtures::writeTemplatePackage(dir.str(), kind);
    const std::string category = fixtures::categoryOf(kind);
    EXPECT_EQ(readThemeLayoutInfo(p.theme, p.paperOrientation, p.paperSize), p.layout);
    const json w = build(p);
    EXPECT_EQ(w["workId"], "WORK-1") << category;
    EXPECT_EQ(w["defaultFontSize"], 36) << category;
    EXPECT_EQ(w["displayPaperSize"], "A4");
    ASSERT_EQ(w["templates"].size(), 1u) << category;
    EXPECT_EQ(w["templates"][0]["templateData"], p.pageSvg);
    EXPECT_EQ(w["templates"][0]["printImgList"].size(), 2u);
    const json& project = w["workSettings"]["commonSettings"]["projectSettings"];
    EXPECT_EQ(project["themeName"], category + " theme");
    EXPECT_EQ(project["displayName"], category + " display");
    EXPECT_EQ(project["paperOrientation"], "landscape");
    EXPECT_EQ(project["subCategory"], category + "Sub");
    EXPECT_EQ(project["category"], category);
    EXPECT_EQ(project["themeId"], p.themeId);
    EXPECT_FALSE(w["pages"].empty());
    EXPECT_EQ(w["pages"][0]["pageSettings"]["layoutDefaultSettings"]["defaultSlotSettings"]["imageSlots"],
              json({"slot1", "slot2"}));
    // Calendar pages have their dates written in, so they differ from the page SVG they were made
    // from.
    if (kind != TemplateKind::Calendar) {
      EXPECT_EQ(w["pages"][0]["pageData"], p.pageSvg) << category;
    }
  }
}

TEST(WorkBuilder, PhotoLayoutFillsOnlyItsFirstPage) {
  TempDir dir;
  const json w = build(fixtures::writeTemplatePackage(dir.str(), TemplateKind::PhotoLayout));
  // Of the three pages only the first takes the page SVG; the second keeps the text it had, and
  // the third stays empty.
  ASSERT_EQ(w["pages"].size(), 3u);
  EXPECT_EQ(w["pages"][1]["pageData"], "second page");
  EXPECT_EQ(w["pages"][2]["pageData"], "");
}

TEST(WorkBuilder, NamesFollowTheLanguage) {
  TempDir dir;
  const auto p = fixtures::writeTemplatePackage(dir.str(), TemplateKind::Sticker);
  // "ja" and "jp" lead to the same name, and "de", which has no name of its own here, falls back
  // to the general one.
  const std::pair<const char*, const char*> rows[] = {
      {"ja", "Sticker theme (jp)"}, {"fr", "Sticker theme (fr)"}, {"de", "Sticker theme"}, {"jp", "Sticker theme (jp)"}};
  for (const auto& [language, name] : rows) {
    EXPECT_EQ(build(p, language)["workSettings"]["commonSettings"]["projectSettings"]["themeName"], name) << language;
  }
}

TEST(WorkBuilder, CalendarPagesAreFilledFromTheCurrentMonth) {
  TempDir dir;
  WorkBuilder::getInstance().setUserHolidays(R"({"userHolidays":[{"dayType":0,"day":24,"month":12,"year":0}]})");
  const auto p = fixtures::writeTemplatePackage(dir.str(), TemplateKind::Calendar);
  const json w = build(p);
  // The holidays are emptied as soon as the work is built, before any check, because a failing
  // ASSERT would leave the test and pass them on to the next one.
  WorkBuilder::getInstance().setUserHolidays(R"({"userHolidays":[]})");
  const Now start = now();
  const json& calendar = w["workSettings"]["detailSettings"]["calendarSettings"];
  EXPECT_EQ(calendar["style"]["common"]["start"]["month"], start.month);
  EXPECT_EQ(calendar["style"]["common"]["start"]["year"], start.year);
  EXPECT_EQ(calendar["holidays"], json::parse(R"([{"dayType":0,"day":24,"month":12,"year":0}])"));
  ASSERT_EQ(w["pages"].size(), 12u);
  for (int i = 0; i < 12; ++i) {
    const std::string svg = w["pages"][i]["pageData"];
    // The month is taken from 0 for the arithmetic. With a start in November, page 2 gives (10 +
    // 2) % 12 + 1 = 1, January, and 12 / 12 adds one year.
    const int month = (start.month - 1 + i) % 12 + 1;
    const int year = start.year + (start.month - 1 + i) / 12;
    EXPECT_EQ(groupText(svg, "cal_month"), std::to_string(month)) << i;
    EXPECT_EQ(groupText(svg, "cal_year"), std::to_string(year)) << i;
    // A day the month does not have is emptied, not removed. The division by four is enough for
    // the years 1901 to 2099.
    EXPECT_EQ(groupText(svg, "cal_day29"), month == 2 && year % 4 != 0 ? "" : "29") << i;
    EXPECT_EQ(w["pages"][i]["pageSettings"]["layoutDefaultSettings"]["defaultCalendarSettings"]["layoutmonths"], "1");
    EXPECT_EQ(w["pages"][i]["pageSettings"]["layoutId"], p.layout);
  }
}

TEST(WorkBuilder, CalendarPageCountFromMonthsPerPage) {
  TempDir dir;
  const auto p = fixtures::writeTemplatePackage(dir.str(), TemplateKind::Calendar);
  // The count is 12 divided by the months per page, in whole numbers and at least 1: 5 gives 2,
  // while 24 would give 0 and becomes 1. Zero and negative values also give one page, and the
  // setting may be a text or a number.
  const std::pair<json, size_t> rows[] = {{"1", 12}, {"0", 1}, {"-3", 1}, {"5", 2}, {"12", 1}, {"24", 1}, {6, 2}};
  for (const auto& [months, pages] : rows) {
    json pattern = json::parse(p.templatePattern);
    pattern["templateSettings"]["layoutDefaultSettings"]["defaultCalendarSettings"]["layoutmonths"] = months;
    EXPECT_EQ(build(p, "en", pattern.dump())["pages"].size(), pages) << months;
  }
  json pattern = json::parse(p.templatePattern);
  pattern["templateSettings"]["layoutDefaultSettings"]["defaultCalendarSettings"]["layoutmonths"] = "x";
  // A text that is no number is not replaced by a default: the exception leaves createWork.
  EXPECT_THROW(build(p, "en", pattern.dump()), std::invalid_argument);
}

TEST(WorkEntries, ImageAndListEntries) {
  const json image = json::parse(makeImageEntry("IMG", 4000, 3000, "/w/pictures/IMG.jpg", 17, 99, "uri"));
  EXPECT_EQ(image["width"], 4000);
  // The print size is stored as text, unlike the numeric width and height beside it.
  EXPECT_EQ(image["properties"], json({{"ORIGINAL_PRINT_IMAGE_HEIGHT", "3000"}, {"ORIGINAL_PRINT_IMAGE_WIDTH", "4000"}}));
  // These two texts are fixed placeholders that a new entry carries as they stand.
  EXPECT_EQ(image["printImageId"], "SET_AFTER_KREL_GET_IMAGE_BY");
  EXPECT_EQ(image["slotId"], "SET_AT_FIRST_FILTER");
  EXPECT_EQ(image["exifOrientation"], 0);

  const std::string work =
      R"({"workId":"W","updateDatetime":5,"workSettings":{"commonSettings":{"projectSettings":{"paperSize":"A4","category":"Calendar","themeId":"T"}}}})";
  const json entry = json::parse(makeWorkListEntry(work, "thumb"));
  EXPECT_EQ(entry["lastAccessDatetime"], 5);
  EXPECT_EQ(entry["categoryId"], "Calendar");
  // importAppType is left out of the entry when the work has none, and copied when it has one.
  EXPECT_FALSE(entry.contains("importAppType"));
  json withApp = json::parse(work);
  withApp["importAppType"] = "app";
  EXPECT_EQ(json::parse(makeWorkListEntry(withApp.dump(), ""))["importAppType"], "app");
  // The stored 5 must give way to the current time.
  EXPECT_GE(json::parse(stampUpdateDatetime(work))["updateDatetime"].get<int64_t>(), 1700000000);

  const json frame = json::parse(makeFrameEntry("F", "t.png", {makeFrameImageEntry("a", 1, 2, "u", "top")}));
  EXPECT_EQ(frame["frameImages"][0]["position"], "top");
  EXPECT_EQ(json::parse(makeStampImageEntry("s", 3, 4, "u"))["contentType"], "image/png");
}
