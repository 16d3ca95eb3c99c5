/*
 * Exercises the detail settings of calendar and disc label works through the JSON texts that go in
 * and come out. The calendar tests ask for the format choices of a locale and then change a work's
 * month range, which rebuilds its page list; the disc label test converts diameters and follows
 * them into the page's SVG. newWork makes a work from a template package written to a temporary
 * folder. Locale and era table outlive a single call, so the first test puts the locale back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "workshelf/tests/fixtures/TemplateFixtures.h"
#include "workshelf/works/calendar/CalendarTexts.h"
#include "workshelf/works/model/WorkBuilder.h"
#include "workshelf/works/template/TemplatePackage.h"
#include "workshelf/works/template/ThemeReaders.h"

using namespace orvane::workshelf;
using fixtures::TemplateKind;
using nlohmann::json;

namespace {

// March 2025 is what the "None" formats below show as "3" and "2025".
const char* const kSettings = R"({"style":{"common":{"range":12,"start":{"month":3,"year":2025}}}})";

std::vector<std::string> codes(const json& list) {
  std::vector<std::string> out;
  for (const json& c : list) out.push_back(c["code"]);
  return out;
}

json newWork(const fixtures::TemplatePackageFiles& p, TemplateKind kind) {
  return json::parse(WorkBuilder::getInstance().createWork(
      fixtures::categoryOf(kind), "", "W", p.paperOrientation, p.paperSize, "en",
      fixtures::resourceText(TemplatePackage::kDefaultFontSizeFile), p.themeExInfo, p.pageSvg, p.templatePattern,
      p.workInfoPattern));
}

// The start is fixed at January 2030, so page i shows month i % 12 + 1.
json settingsWithRange(int range) {
  return json{{"style", {{"common", {{"range", range}, {"start", {{"month", 1}, {"year", 2030}}}}},
                         {"month", {{"format", "None"}}}}}};
}

}  // namespace

TEST(CalendarDetail, ChoicesFollowTheLocale) {
  WorkBuilder& builder = WorkBuilder::getInstance();
  builder.setLocale("en_US");
  json en = json::parse(builder.getCalendarDetailInfo(kSettings));
  EXPECT_EQ(en["dayOfWeekFormatList"], json::parse(R"([{"code":"0","displayValue":""}])"));
  EXPECT_EQ(codes(en["monthTextFormatList"]), (std::vector<std::string>{"None", "Native"}));
  EXPECT_EQ(en["monthTextFormatList"][0]["displayValue"], "3");
  EXPECT_EQ(codes(en["yearTextFormatList"]), std::vector<std::string>{"None"});
  EXPECT_EQ(en["yearTextFormatList"][0]["displayValue"], "2025");
  EXPECT_EQ(en["holidayWeekdayPrefixList"].size(), 5u);
  EXPECT_EQ(en["holidayWeekdaySuffixList"].size(), 7u);
  EXPECT_EQ(en["holidayList"], json::array());
  EXPECT_EQ(en["firstDayOfWeekList"][1]["displayValue"], formatWeekdayText(1, 2));

  builder.setLocale("ja_JP");
  // The third year format depends on a loaded era, so one is supplied before the Japanese choices
  // are counted.
  loadGengoData(R"({"gengo":[{"wareki":"E","begin_year":1989,"begin_month":1}]})");
  ASSERT_EQ(loadedEras().size(), 1u);
  json ja = json::parse(builder.getCalendarDetailInfo(kSettings));
  EXPECT_EQ(codes(ja["dayOfWeekFormatList"]), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(codes(ja["monthTextFormatList"]), (std::vector<std::string>{"None", "Native", "English"}));
  EXPECT_EQ(ja["yearTextFormatList"].size(), 3u);
  // Text that does not parse drops the era loaded above, which takes one year format away: three
  // become two.
  loadGengoData("not json");
  EXPECT_EQ(json::parse(builder.getCalendarDetailInfo(kSettings))["yearTextFormatList"].size(), 2u);
  builder.setLocale("en_US");
}

TEST(CalendarDetail, UpdateRebuildsThePages) {
  TempDir dir;
  const auto p = fixtures::writeTemplatePackage(dir.str(), TemplateKind::Calendar);
  json work = newWork(p, TemplateKind::Calendar);
  ASSERT_EQ(work["pages"].size(), 12u);
  // The marks show where later pages come from: the last page's marker must be repeated, the
  // unknown member on the first must vanish.
  work["pages"][11]["pageInfo"]["marker"] = "twelfth";
  work["pages"][0]["extra"] = "dropped";

  WorkBuilder& builder = WorkBuilder::getInstance();
  // work itself is not changed, so both updates start from the same twelve pages.
  const json six = json::parse(builder.updateCalendarDetail(work.dump(), settingsWithRange(6).dump()));
  EXPECT_EQ(six["pages"].size(), 6u);
  EXPECT_EQ(six["workSettings"]["detailSettings"]["calendarSettings"]["style"]["common"]["range"], 6);

  const json more = json::parse(builder.updateCalendarDetail(work.dump(), settingsWithRange(24).dump()));
  ASSERT_EQ(more["pages"].size(), 24u);
  for (size_t i = 0; i < 24; ++i) {
    std::vector<std::string> keys;
    // json objects iterate in key order, so the list compares without sorting.
    for (auto& [k, v] : more["pages"][i].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"pageData", "pageInfo", "pageSettings"})) << i;
    // Index 11 is the old last page; 12 to 23 are made from it and carry its marker.
    if (i >= 11) {
      EXPECT_EQ(more["pages"][i]["pageInfo"]["marker"], "twelfth") << i;
    }
  }
  // The pages show the new months: January 2030 onwards.
  EXPECT_NE(more["pages"][0]["pageData"].get<std::string>().find(">1</text>"), std::string::npos);
  // Page 23 is the 24th month from January 2030, December 2031.
  EXPECT_NE(more["pages"][23]["pageData"].get<std::string>().find(">12</text>"), std::string::npos);

  // A layoutmonths that is not a number must stop the update with an exception.
  work["pages"][3]["pageSettings"]["layoutDefaultSettings"]["defaultCalendarSettings"]["layoutmonths"] = "x";
  EXPECT_THROW(builder.updateCalendarDetail(work.dump(), settingsWithRange(12).dump()), std::invalid_argument);
}

TEST(DiscLabelDetail, RadiiInPointsOnTheWorkAndItsMask) {
  TempDir dir;
  const auto p = fixtures::writeTemplatePackage(dir.str(), TemplateKind::DiscLabel);
  json work = newWork(p, TemplateKind::DiscLabel);
  // A second page that is not SVG must come back untouched.
  work["pages"].push_back({{"pageData", "<not svg"}});
  const json given = {{"outsidediametersetting", "120"}, {"insidediametersetting", "22"},
                      {"outsidediameterinputvalue", "120"}, {"insidediameterinputvalue", "22"}, {"unit", "mm"}};
  const json out = json::parse(updateDiscLabelDetail(work.dump(), given.dump()));
  const json& label = out["workSettings"]["detailSettings"]["discLabelSettings"];
  // Half of 120 mm is 60 mm, and 60 * 72 / 25.4 is 170.078740 points; 22 mm gives 31.181102 the
  // same way.
  EXPECT_EQ(label["outsidediametersetting"], "170.078740");
  EXPECT_EQ(label["insidediametersetting"], "31.181102");
  EXPECT_EQ(label["unit"], "mm");
  const std::string page = out["pages"][0]["pageData"];
  EXPECT_NE(page.find("id=\"outsidediameter\" cx=\"500\" cy=\"350\" r=\"170.078740\""), std::string::npos) << page;
  EXPECT_NE(page.find("r=\"31.181102\""), std::string::npos);
  EXPECT_EQ(out["pages"][1]["pageData"], "<not svg");

  const json bare = json::parse(updateDiscLabelDetail(R"({"workSettings":{}})", R"({"outsidediametersetting":"abc"})"));
  const json& fresh = bare["workSettings"]["detailSettings"]["discLabelSettings"];
  // One given member still yields the full five, and "abc" counts as 0.
  EXPECT_EQ(fresh.size(), 5u);
  EXPECT_EQ(fresh["outsidediametersetting"], "0.000000");
  // A work without workSettings gets the whole chain of objects; 59 * 72 / 25.4 is 167.244094.
  EXPECT_EQ(json::parse(updateDiscLabelDetail("{}", R"({"outsidediametersetting":"118"})"))
                ["workSettings"]["detailSettings"]["discLabelSettings"]["outsidediametersetting"],
            "167.244094");
}
