// The works store, the template lists and the preset import on a real data
// root, with the shipped presets of the build.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf {
namespace {

namespace fs = std::filesystem;

// Runs commands against a data folder of its own for each test. GoogleTest makes a new fixture
// object per test, so dir_ is fresh, but the InitSettings and PovaDesktop instances live on
// through the process; SetUp therefore points the environment at the new folder and loads the
// settings again.
class WorksStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All three variables lead below dir_, which keeps the tests away from the user's real data
    // and cache.
    setenv("HOME", dir_.str().c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.str("roaming").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir_.str("cache").c_str(), 1);
    const char* build = std::getenv("ORVANE_BUILD_DIR");
    // Without the variable the base path stays empty; tests that install the shipped presets
    // assert on it and so fail at once with a clear reason.
    appBase_ = build ? std::string(build) + "/lib" : "";
    // The path is pasted into the JSON text unescaped, so it must hold no quote or backslash.
    InitSettings::getInstance().load(R"({"applicationName":"Test","presetVersion":"1.2","appBasePath":")" +
                                     appBase_ + "\"}");
  }
  // XDG_DATA_HOME from SetUp, then the folder of the applicationName loaded there.
  fs::path data() const { return dir_.path() / "roaming/Orvane/Test"; }
  std::string run(const std::string& command, const std::string& params) {
    return PovaDesktop::getInstance().execute(command, params);
  }
  // A new work of the shipped 12-month calendar, A4 portrait, on installed presets.
  nlohmann::json createCalendar(const std::string& workId) {
    const std::string answer = run("createWork", nlohmann::json{{"workId", workId},
                                                                {"params", {{"themeId", "cal_twelve_months"},
                                                                            {"paperSize", "A4"},
                                                                            {"paperOrientation", "portrait"}}}}
                                                     .dump());
    // With false as third argument a bad answer gives a discarded value instead of an exception.
    // The check below then fails and shows the start of the answer. It is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    auto work = nlohmann::json::parse(answer, nullptr, false);
    EXPECT_TRUE(work.is_object() && work.contains("pages")) << answer.substr(0, 300);
    return work;
  }
  // beforeLoadPreset comes before the import command, as in the import test. An ASSERT that fails
  // here leaves only this function, not the test that called it.
  void installPresets() {
    ASSERT_FALSE(appBase_.empty());
    Workshelf::beforeLoadPreset();
    ASSERT_EQ(run("contestsInitalize", "{}"), "{}");
  }
  TempDir dir_;
  std::string appBase_;
};

// The text of the page's group with this id ("" for an empty text).
std::string groupText(const std::string& svg, const std::string& id) {
  const size_t group = svg.find("id=\"" + id + "\"");
  const size_t text = group == std::string::npos ? group : svg.find("<text", group);
  const size_t close = text == std::string::npos ? text : svg.find('>', text);
  if (close == std::string::npos) return "<none>";
  if (svg[close - 1] == '/') return "";
  return svg.substr(close + 1, svg.find('<', close) - close - 1);
}

TEST_F(WorksStoreTest, PresetImportInstallsEveryShippedTheme) {
  ASSERT_FALSE(appBase_.empty());
  EXPECT_TRUE(Workshelf::beforeLoadPreset());
  EXPECT_EQ(run("contestsInitalize", "{}"), "{}");
  // Once the import has run, the same question answers false, so a second start does not import
  // again.
  EXPECT_FALSE(Workshelf::beforeLoadPreset());
  for (const char* layout : {"cal_twelve_months/template/tvx/A4_portrait.tvx",
                             "photo_three_frames/template/tvx/A4_landscape.tvx",
                             "disc_rings/template/tvx/CD_portrait.tvx", "id_four_up/template/tvx/L_portrait.tvx"}) {
    // Each layout must have its page SVG, its work pattern and its template pattern beside it,
    // named by adding to the full layout name: A4_portrait.tvx becomes A4_portrait.tvx.svg.
    for (const char* ext : {".svg", ".workinfo.json", ".template.json"}) {
      EXPECT_TRUE(fs::exists(data() / "TemplateData" / (std::string(layout) + ext))) << layout << ext;
    }
  }
  // The photo layout's previews and prints, in all three image forms.
  const fs::path images = data() / "TemplateData/photo_three_frames/template/images";
  for (const char* f : {"corner_plain.png", "corner_box.vqk", "ribbon.qbjpeg", "ribbon_print.qbjpeg"}) {
    EXPECT_TRUE(fs::exists(images / f)) << f;
  }
  auto pattern = nlohmann::json::parse(
      slurp(data() / "TemplateData/cal_twelve_months/template/tvx/A4_portrait.tvx.template.json"));
  EXPECT_EQ(pattern["templateSettings"]["layoutDefaultSettings"]["defaultCalendarSettings"]["calendartype"], "grid");
  // The id is "templates_" followed by the image's file name without its extension.
  EXPECT_EQ(pattern["printImgList"][0]["encImageId"], "templates_leaves");
  auto stamps = nlohmann::json::parse(run("getStampList", "{}"));
  EXPECT_EQ(stamps.size(), 3u);
  auto frames = nlohmann::json::parse(run("getFrameList", "{}"));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]["frameId"], "frame_vine");
  EXPECT_EQ(frames[0]["frameImages"].size(), 8u);
  // The last of the eight positions must be filled too; the size alone would also accept a null
  // there.
  EXPECT_FALSE(frames[0]["frameImages"][7].is_null());
  EXPECT_NE(run("getTemplateSelectionList", R"({"categoryId":"Calendar"})").find("cal_twelve_months"),
            std::string::npos);
}

TEST_F(WorksStoreTest, IdsThatAreNotSingleNamesNameNothing) {
  for (const std::string bad : {"", ".", "..", "../x", "a/b", "a\\b", "c:d"}) {
    // Written out as JSON, the id keeps its quotes and an escaped backslash, so it can be pasted
    // into the parameters below.
    const std::string id = nlohmann::json(bad).dump();
    EXPECT_NE(run("loadWork", R"({"params":{"workId":)" + id + "}}").find("10020300"), std::string::npos) << bad;
    EXPECT_NE(run("copyWork", R"({"params":{"workId":)" + id + "}}").find("10020400"), std::string::npos) << bad;
    EXPECT_NE(run("saveWork", R"({"workData":{"workId":)" + id + "}}").find("10020201"), std::string::npos) << bad;
    EXPECT_NE(run("createWork", R"({"workId":"W","params":{"themeId":)" + id + "}}").find("10020102"),
              std::string::npos) << bad;
    // Deleting or listing by such an id is no failure: there is nothing to act on, so the answer
    // is the empty object, unlike the commands above that need a work or a theme.
    EXPECT_EQ(run("deleteWork", R"({"params":{"workId":)" + id + "}}"), "{}") << bad;
    EXPECT_EQ(run("getTemplateSelectionList", R"({"categoryId":)" + id + "}"), "{}") << bad;
    EXPECT_NE(run("prepareDownloadedTemplate", R"({"path":"/tmp","themeId":)" + id + "}").find("10020500"),
              std::string::npos) << bad;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "roaming/Orvane/x"));
}

// Asking after a work or template that does not exist is a read: it answers
// the failure and leaves no folder behind.
TEST_F(WorksStoreTest, UnknownNamesAreReadWithoutMakingFolders) {
  ASSERT_FALSE(appBase_.empty());
  // Each row answers its error code, or exactly its answer where it has none.
  struct Case { const char* command; std::string params; const char* errorCode; std::string answer; };
  const std::string missing = (dir_.path() / "no-package").string();
  // The image list comes back with its url untouched, since nothing could be decoded. Its keys
  // stand in alphabetical order, whatever order they were sent in, so the exact text can be
  // compared.
  for (const Case& c : {
           Case{"loadWork", R"({"params":{"workId":"W9"}})", "10020300", ""},
           {"copyWork", R"({"params":{"workId":"W9"}})", "10020400", ""},
           {"createWork", R"({"workId":"W9","params":{"themeId":"T9","paperSize":"A4","paperOrientation":"portrait"}})",
            "10020102", ""},
           {"prepareDownloadedTemplate", R"({"themeId":"T9","path":")" + missing + "\"}", "10020500", ""},
           {"getTemplateImages", R"({"workId":"W9","printImgList":[{"viewImagePath":"a.vqk","url":"kept"}]})", "",
            R"([{"url":"kept","viewImagePath":"a.vqk"}])"},
           {"finishConvertWork", R"({"workData":{"workId":"W9"},"saveWork":false})", "", "{}"},
           {"deleteWork", R"({"params":{"workId":"W9"}})", "", "{}"}}) {
    const std::string answer = run(c.command, c.params);
    if (*c.errorCode) {
      EXPECT_EQ(nlohmann::json::parse(answer)["errorCode"], c.errorCode) << c.command << " " << answer;
    } else {
      EXPECT_EQ(answer, c.answer) << c.command;
    }
    for (const char* folder : {"WorkData", "TemplateData"}) {
      std::error_code ec;
      // is_empty answers false with an error code for a folder that does not exist, so the second
      // test covers that case. Checking after each command names the one that left a folder
      // behind.
      EXPECT_TRUE(fs::is_empty(data() / folder, ec) || !fs::exists(data() / folder)) << c.command << " " << folder;
    }
  }
}

// A downloaded package is installed only with a theme of its own: a theme
// file that is a link is not copied, so the package is no template.
TEST_F(WorksStoreTest, ADownloadedPackageNeedsItsOwnThemeFile) {
  const std::string theme = "<theme><type category=\"Card\"/></theme>";
  // The link's target holds the same theme text as the real file, so the two rounds differ only in
  // the link.
  spit(dir_.path() / "elsewhere.xml", theme);
  for (const bool linked : {false, true}) {
    // Each round has its own id, so the refused package cannot be mistaken for the one already
    // installed.
    const std::string themeId = linked ? "linked" : "own";
    const fs::path package = dir_.path() / "packages" / themeId;
    fs::create_directories(package / "template/tvx");
    if (linked) {
      fs::create_symlink(dir_.path() / "elsewhere.xml", package / "template/theme.xml");
    } else {
      spit(package / "template/theme.xml", theme);
    }
    const std::string answer =
        run("prepareDownloadedTemplate", nlohmann::json{{"themeId", themeId}, {"path", package.string()}}.dump());
    const fs::path installed = data() / "TemplateData" / themeId;
    if (linked) {
      EXPECT_EQ(nlohmann::json::parse(answer)["errorCode"], "10020500") << answer;
      // A refused package must leave nothing in TemplateData, or it could later be taken for a
      // template.
      EXPECT_FALSE(fs::exists(installed));
    } else {
      EXPECT_EQ(answer, "{}");
      EXPECT_EQ(slurp(installed / "template/theme.xml"), theme);
    }
  }
}

TEST_F(WorksStoreTest, SaveListLoadCopyDelete) {
  const fs::path pictures = data() / "WorkData/W1/pictures";
  // P1 lies inside the pictures folder of its own work, the only place a copy may take photos
  // from.
  spit(pictures / "P1.png", slurp(fs::path(appBase_) / "addons/orvane-povadt/res/templates_preset/stamps/star.png"));
  // This file does exist, so its absence from the copy shows that the path was refused, not that
  // the file was missing.
  spit(dir_.path() / "secret.png", "outside");
  nlohmann::json work = {
      {"workId", "W1"},
      {"workSettings", {{"commonSettings", {{"projectSettings", {{"themeId", "t"}, {"category", "Calendar"}}}}}}},
      {"images", {{{"imageId", "P1"}, {"path", (pictures / "P1.png").string()}},
                  {{"imageId", "P2"}, {"path", (dir_.path() / "secret.png").string()}}}}};
  nlohmann::json params = {{"workData", work}, {"thumbnailImage", ""}};
  EXPECT_EQ(run("saveWork", params.dump()), "{}");
  auto list = nlohmann::json::parse(run("getSaveWorkList", "{}"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["workId"], "W1");
  auto loaded = nlohmann::json::parse(run("loadWork", R"({"params":{"workId":"W1"}})"));
  // The work was sent without this field, so the value comes from saving it.
  EXPECT_GT(loaded["updateDatetime"].get<int64_t>(), 0);

  auto copy = nlohmann::json::parse(run("copyWork", R"({"params":{"workId":"W1"}})"));
  const std::string newId = copy["workId"];
  // The mark is the text "true", not a boolean.
  EXPECT_EQ(copy["unSaved"], "true");
  EXPECT_TRUE(fs::exists(data() / "WorkData" / newId / "pictures/P1.png"));
  // A photo path outside the work's pictures is not copied.
  EXPECT_FALSE(fs::exists(data() / "WorkData" / newId / "pictures/P2.png"));

  EXPECT_EQ(run("deleteWork", R"({"params":{"workId":"W1"}})"), "{}");
  EXPECT_FALSE(fs::exists(data() / "WorkData/W1"));
  // The copy's folder is still there at this point, yet the list is empty: a copy does not appear
  // until it is saved.
  EXPECT_EQ(run("getSaveWorkList", "{}"), "[]");
}

TEST_F(WorksStoreTest, DeeplyNestedWorksAnswerTheirFailureAndTheProcessLives) {
  for (size_t depth : {10000, 100000}) {
    // The brackets balance, so the JSON is valid and only its depth can be the reason for a
    // refusal. It is built as text because dump() recurses once per level and could use up the
    // test's own stack.
    const std::string pages = std::string(depth, '[') + std::string(depth, ']');
    const std::string work = R"({"workId":"Deep","pages":)" + pages + "}";
    EXPECT_NE(run("saveWork", R"({"workData":)" + work + R"(,"thumbnailImage":""})").find("10020201"),
              std::string::npos) << depth;
    // A refused save must not even leave an empty work folder.
    EXPECT_FALSE(fs::exists(data() / "WorkData/Deep")) << depth;
    // The same work met on disk.
    spit(data() / "WorkData/Deep/work-info.json", work);
    EXPECT_NE(run("copyWork", R"({"params":{"workId":"Deep"}})").find("10020400"), std::string::npos) << depth;
    size_t works = 0;
    // is_directory counts as 0 or 1, so the sum is the number of work folders. Only the one
    // written above may be there.
    for (const auto& entry : fs::directory_iterator(data() / "WorkData")) works += entry.is_directory();
    EXPECT_EQ(works, 1u) << "the refused copy made a work";
    // The list must still be readable; whether the deep work appears in it is left open.
    EXPECT_TRUE(nlohmann::json::parse(run("getSaveWorkList", "{}"), nullptr, false).is_array()) << depth;
    // The next depth starts by expecting that this folder does not exist.
    fs::remove_all(data() / "WorkData/Deep");
  }
}

TEST_F(WorksStoreTest, TemplateImagePathsThatLeaveTheTemplateAreRefused) {
  // The template is written straight into the data folder, past the checks that installing a
  // package makes. It is complete but for the one image path, so nothing else gives createWork a
  // reason to fail.
  const fs::path t = data() / "TemplateData/evil/template";
  spit(t / "theme.xml",
       R"(<theme><type category="PhotoLayout"/><layoutInfo><paperSize size="A4"><paperOrientation orientation="portrait"><layoutList><layout data="L.tvx"/></layoutList></paperOrientation></paperSize></layoutInfo></theme>)");
  spit(t / "ThemeExInfo.xml", "<themeExInfo/>");
  spit(t / "tvx/L.tvx.svg", "<svg/>");
  spit(t / "tvx/L.tvx.workinfo.json", R"({"pages":[{}]})");
  spit(t / "tvx/L.tvx.template.json",
       R"({"printImgList":[{"viewImagePath":"../../../../secret.png","printImagePath":"p.png"}]})");
  spit(dir_.path() / "secret.png", "secret");
  const std::string answer = run("createWork", R"({"workId":"W2","params":{"themeId":"evil","paperSize":"A4","paperOrientation":"portrait"}})");
  // This is another code than the 10020102 for an unknown theme, so the template was found and its
  // image was what failed.
  EXPECT_NE(answer.find("10020108"), std::string::npos) << answer;
  EXPECT_FALSE(fs::exists(data() / "WorkData/W2/templates/secret.png"));
}

TEST_F(WorksStoreTest, FavouritesKeepOrderAndDuplicates) {
  struct Step { const char* id; bool add; const char* file; };
  // Removing takes out the first match only: [x,y,x] without x becomes [y,x]. Removing an id that
  // is not there leaves the file as it was and still answers "{}".
  for (const Step& s : {Step{"x", true, "[x]"}, Step{"y", true, "[x,y]"}, Step{"x", true, "[x,y,x]"},
                        Step{"x", false, "[y,x]"}, Step{"z", false, "[y,x]"}}) {
    nlohmann::json p = {{"params", {{"themeId", s.id}, {"favorite", s.add}}}};
    EXPECT_EQ(run("setFavorite", p.dump()), "{}");
    EXPECT_EQ(slurp(data() / "TemplateData/favorite.json"), s.file);
  }
  // A file too short for its brackets counts as an empty list.
  spit(data() / "TemplateData/favorite.json", "[");
  EXPECT_EQ(run("setFavorite", R"({"params":{"themeId":"a","favorite":true}})"), "{}");
  EXPECT_EQ(slurp(data() / "TemplateData/favorite.json"), "[a]");
}

TEST_F(WorksStoreTest, CalendarPresetWorkStartsThisMonthAndFollowsItsRange) {
  installPresets();
  const nlohmann::json work = createCalendar("C1");
  ASSERT_EQ(work["pages"].size(), 12u);
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const nlohmann::json& common = work["workSettings"]["detailSettings"]["calendarSettings"]["style"]["common"];
  EXPECT_EQ(common["start"]["year"], local.tm_year + 1900);
  EXPECT_EQ(common["start"]["month"], local.tm_mon + 1);
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    // tm_mon starts at 0 like the table. With a start in November it is 10, so page 3 shows (10 +
    // 3) % 12 = 1, "Feb".
    EXPECT_EQ(groupText(work["pages"][i]["pageData"], "cal_month"), kMonths[(local.tm_mon + i) % 12]) << i;
  }
  EXPECT_EQ(work["workSettings"]["commonSettings"]["projectSettings"]["themeId"], "cal_twelve_months");
  // The background was copied into the work and the template points at it.
  const nlohmann::json& print = work["templates"][0]["printImgList"][0];
  // url holds a path that can be opened as it stands, while printImagePath is relative to the
  // templates folder of the work.
  EXPECT_TRUE(fs::exists(print["url"].get<std::string>())) << print.dump();
  EXPECT_TRUE(fs::exists(data() / "WorkData/C1/templates" / print["printImagePath"].get<std::string>()));

  // Both rounds start from the same work of 12 pages, so one must drop pages and the other must
  // add them.
  for (const int range : {6, 18}) {
    // With the format "None" the month is written as a plain number, so the first page shows "3"
    // where the preset would show "Mar".
    nlohmann::json settings = {{"style",
                                {{"common", {{"range", range}, {"start", {{"month", 3}, {"year", 2031}}}}},
                                 {"month", {{"format", "None"}}},
                                 {"year", {{"format", "None"}}}}}};
    const std::string answer = run("updateCalendarDetail",
                                   nlohmann::json{{"params", {{"workInfo", work}, {"calendarSettingsInfo", settings}}}}.dump());
    const auto updated = nlohmann::json::parse(answer, nullptr, false);
    ASSERT_TRUE(updated.is_object()) << answer.substr(0, 300);
    ASSERT_EQ(updated["pages"].size(), static_cast<size_t>(range));
    EXPECT_EQ(groupText(updated["pages"][0]["pageData"], "cal_month"), "3");
    // Six months from March 2031 end in August 2031, and eighteen end in August 2032.
    EXPECT_EQ(groupText(updated["pages"][range - 1]["pageData"], "cal_year"), range == 6 ? "2031" : "2032");
  }
  const auto choices = nlohmann::json::parse(run(
      "getCalendarDetailInfo",
      nlohmann::json{{"params", {{"CalendarSettings", work["workSettings"]["detailSettings"]["calendarSettings"]}}}}.dump()));
  EXPECT_TRUE(choices.is_object());
}

TEST_F(WorksStoreTest, RoundTripOfAWorkMadeFromAPreset) {
  installPresets();
  nlohmann::json work = createCalendar("C2");
  ASSERT_EQ(run("saveWork", nlohmann::json{{"workData", work}, {"thumbnailImage", ""}}.dump()), "{}");
  auto list = nlohmann::json::parse(run("getSaveWorkList", "{}"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["workId"], "C2");
  // The list entry must name the theme somewhere, whichever field holds it.
  EXPECT_FALSE(list[0].dump().find("cal_twelve_months") == std::string::npos) << list[0].dump();
  auto loaded = nlohmann::json::parse(run("loadWork", R"({"params":{"workId":"C2"}})"));
  // Saving and loading must hand the pages back unchanged, with the dates already filled in.
  EXPECT_EQ(loaded["pages"], work["pages"]);
  auto copy = nlohmann::json::parse(run("copyWork", R"({"params":{"workId":"C2"}})"));
  const std::string copyId = copy["workId"];
  EXPECT_NE(copyId, "C2");
  EXPECT_EQ(copy["pages"].size(), 12u);
  // The copy's background points into its own work.
  const std::string url = copy["templates"][0]["printImgList"][0]["url"];
  // If the url still named C2, the copy would lose its background when that work is deleted, as
  // happens next.
  EXPECT_NE(url.find("/WorkData/" + copyId + "/templates/"), std::string::npos) << url;
  EXPECT_EQ(run("deleteWork", R"({"params":{"workId":"C2"}})"), "{}");
  EXPECT_EQ(run("getSaveWorkList", "{}"), "[]");
}

// saveWork holds the works lock, so two saves of one work follow each other
// while a createWork beside them runs without it; every stored state is whole.
TEST_F(WorksStoreTest, TwoSavesRunOneAfterTheOtherBesideACreate) {
  installPresets();
  // Made before the threads start, so both savers begin with the same finished work.
  const nlohmann::json base = createCalendar("C3");
  std::string created;
  // Sized beforehand, so each saver writes to an element of its own and the vector never moves; no
  // lock is needed for the results.
  std::vector<std::string> saved(2);
  {
    // A jthread joins when it is destroyed, so the end of this block waits for all of them. The
    // results may be read only after it.
    std::vector<std::jthread> threads;
    threads.emplace_back([&] { created = createCalendar("C4").dump(); });
    for (int n = 0; n < 2; ++n) {
      threads.emplace_back([&, n] {
        nlohmann::json work = base;
        // Marks which thread wrote the stored state; the rest of the work is the same in both.
        work["saver"] = n;
        for (int i = 0; i < 5; ++i) {
          saved[n] = run("saveWork", nlohmann::json{{"workData", work}, {"thumbnailImage", ""}}.dump());
          // Stopping here keeps the failing answer, which a later good save would overwrite.
          if (saved[n] != "{}") return;
        }
      });
    }
  }
  EXPECT_EQ(saved, (std::vector<std::string>{"{}", "{}"}));
  const auto stored = nlohmann::json::parse(slurp(data() / "WorkData/C3/work-info.json"), nullptr, false);
  ASSERT_FALSE(stored.is_discarded());
  // Either saver may have come last, but the file must hold the state of one of them, whole.
  EXPECT_TRUE(stored["saver"] == 0 || stored["saver"] == 1);
  EXPECT_EQ(stored["pages"], base["pages"]);
  EXPECT_EQ(nlohmann::json::parse(created)["pages"].size(), 12u);
}

// A save killed at any moment leaves the old or the new work, never a broken one.
TEST_F(WorksStoreTest, KilledSaveLeavesOldOrNewWork) {
  // The padding makes each write long enough for a kill to fall in the middle of it.
  const std::string big(200000, 'x');
  auto workOf = [&](int n) {
    return nlohmann::json{{"workData", {{"workId", "W3"}, {"n", n}, {"pad", big}}}}.dump();
  };
  // The first round needs an old work to fall back on, in case the child dies before its first
  // save is done.
  ASSERT_EQ(run("saveWork", workOf(0)), "{}");
  // A fixed seed gives the same series of waits in each run.
  std::mt19937 random(7);
  int previous = 0;
  for (int round = 1; round <= 30; ++round) {
    pid_t child = fork();
    if (child == 0) {
      // The loop has no end, so the child never returns into the test code; only the signal stops
      // it.
      for (int i = 0;; ++i) PovaDesktop::getInstance().execute("saveWork", workOf(round));
    }
    // Waits between 1000 and 20999 microseconds, so the kill can come before, during or after a
    // save.
    usleep(1000 + random() % 20000);
    kill(child, SIGKILL);
    // Reaps the child and makes sure it is gone before the file is read, so no write can still be
    // under way.
    waitpid(child, nullptr, 0);
    auto stored = nlohmann::json::parse(slurp(data() / "WorkData/W3/work-info.json"), nullptr, false);
    ASSERT_FALSE(stored.is_discarded()) << "round " << round;
    const int n = stored["n"];
    // The number is this round's if at least one save was finished, and otherwise the one found
    // after the round before.
    EXPECT_TRUE(n == round || n == previous) << n;
    // What was found now is the old state for the next round, which need not be this round's
    // number.
    previous = n;
    // The whole padding must be there, so a shortened text cannot pass even where the JSON still
    // parses.
    EXPECT_EQ(stored["pad"], big);
  }
}

}  // namespace
}  // namespace orvane::workshelf
