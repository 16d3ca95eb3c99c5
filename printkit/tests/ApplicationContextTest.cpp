/*
 * Runs the application context's clean-up, initialization and stop against temporary folders and
 * checks which files are left on disk. All tests share one process-wide context, so whatever a
 * test sets there outlasts it unless the test takes it back. Clean-up is driven in two ways:
 * cleanOnce calls the procedure directly and can be checked at once, while cleanDirectories and
 * initialize are followed by stop() before anything is checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SdkTestSupport.h"
#include "printkit/base/ApplicationContext.h"

using orvane::sdk::rendering::CApplicationContext;

namespace {

CApplicationContext& context() { return CApplicationContext::getInstance(); }

// One run in `mode`, waited for.
void cleanOnce(int32_t mode) {
  context().cleanDirectoriesProc(mode);
}

// A base folder with one file for each rule of the clean-up. ABC123_orig.tmp falls under two of
// them: a list may name its id, and mode 1 keeps it as a temporary.
struct Fixture {
  sdktest::TempBase base;
  Fixture() {
    for (const char* name : {"image/ABC123_orig.tmp", "image/ABC123.jpg", "image/asis_1.jpg",
                             "image/P_orig.tmp", "image/plain.jpg", "svgs/loose.json",
                             "svgs/XYZ.svg"})
      sdktest::writeFile(base / name, "x");
    sdktest::writeFile(base / "image/sub/ABC123.jpg", "x");
    // A layout folder with no image_id_list.txt, which has to survive in each case below.
    sdktest::fs::create_directories(base / "svgs/layout-without-list");
  }
  bool has(const char* name) const { return sdktest::exists(base / name); }
};

}  // namespace

TEST(ApplicationContext, EmptyBasePathIsTheCurrentDirectory) {
  context().setBasePath("");
  EXPECT_EQ(context().getBasePath(), sdktest::fs::current_path().generic_string());
}

TEST(ApplicationContext, CleanUpKeepsReferencedFilesAndModeOneTemporaries) {
  struct Case {
    int32_t mode;
    const char* list;  // image_id_list.txt of one layout, or null
    bool origKept, asisKept, referencedKept, plainKept, looseKept;
  };
  // Mode and list work independently. With mode 1 and "ABC123,XYZ", the mode keeps P_orig.tmp and
  // asis_1.jpg, the list keeps ABC123.jpg and XYZ.svg, and plain.jpg and loose.json go. Mode 7
  // gives the same result as mode 0.
  const Case cases[] = {
      {0, nullptr, false, false, false, false, false},
      {1, nullptr, true, true, false, false, false},
      {7, nullptr, false, false, false, false, false},
      {0, "ABC123,XYZ", false, false, true, false, false},
      {1, "ABC123,XYZ", true, true, true, false, false},
      // a trailing comma adds an empty id, which every name contains
      {0, "ABC123,", true, true, true, true, true},
  };
  for (const Case& c : cases) {
    // Made anew for each case, as the run before has deleted files.
    Fixture f;
    if (c.list != nullptr) sdktest::writeFile(f.base / "svgs/L1/image_id_list.txt", c.list);
    cleanOnce(c.mode);
    const std::string label = "mode " + std::to_string(c.mode) + " list " + (c.list ? c.list : "-");
    EXPECT_FALSE(f.has("image/sub")) << label;  // sub-folders always go
    EXPECT_EQ(f.has("image/P_orig.tmp"), c.origKept) << label;
    EXPECT_EQ(f.has("image/asis_1.jpg"), c.asisKept) << label;
    EXPECT_EQ(f.has("image/ABC123.jpg"), c.referencedKept) << label;
    EXPECT_EQ(f.has("image/ABC123_orig.tmp"), c.referencedKept || c.origKept) << label;
    EXPECT_EQ(f.has("image/plain.jpg"), c.plainKept) << label;
    EXPECT_EQ(f.has("svgs/loose.json"), c.looseKept) << label;
    EXPECT_EQ(f.has("svgs/XYZ.svg"), c.referencedKept || c.looseKept) << label;
    EXPECT_TRUE(f.has("svgs/layout-without-list")) << label;
    EXPECT_TRUE(context().isReady());
  }
}

TEST(ApplicationContext, HeldWorkFilesSurviveACleanUp) {
  Fixture f;
  {
    // The hold lasts as long as this object, so the same clean-up after the block deletes the
    // file.
    auto hold = context().holdWorkFile(f.base / "image/plain.jpg");
    cleanOnce(0);
    EXPECT_TRUE(f.has("image/plain.jpg"));
  }
  cleanOnce(0);
  EXPECT_FALSE(f.has("image/plain.jpg"));
}

TEST(ApplicationContext, ModeZeroReleasesDataSetsBeforeTheRun) {
  Fixture f;
  std::atomic<int> releases{0};
  context().setReleaseAllDataSets([&] { ++releases; });
  // Only the two runs in mode 0 release, hence the count of 2.
  for (int32_t mode : {0, 1, 7, 0}) context().cleanDirectories(mode);
  context().stop();
  EXPECT_EQ(releases.load(), 2);
  // The callback refers to a local counter, so it must leave the shared context before the test
  // returns.
  context().setReleaseAllDataSets(nullptr);
}

TEST(ApplicationContext, InitializeBringsSettingsUpToTheVersion) {
  sdktest::TempBase base;
  context().initialize(base.path(), 0);
  context().stop();
  EXPECT_TRUE(sdktest::exists(base / "image"));
  EXPECT_TRUE(sdktest::exists(base / "svgs"));
  EXPECT_EQ(sdktest::readFile(base / "settings/settings.json"), "");

  sdktest::writeFile(base / "settings/printer/common_printer_1.json", "{}");
  sdktest::writeFile(base / "settings/settings.json", R"({"lang":"ja_JP","version":3})");
  // The stored version is 3: an equal or lower one leaves the printer settings alone. Version 4
  // below removes their folder and rewrites the number, keeping the language.
  for (int32_t version : {3, 2}) {
    context().initialize(base.path(), version);
    context().stop();
    EXPECT_TRUE(sdktest::exists(base / "settings/printer/common_printer_1.json"));
  }
  context().initialize(base.path(), 4);
  context().stop();
  EXPECT_FALSE(sdktest::exists(base / "settings/printer"));
  EXPECT_EQ(sdktest::readFile(base / "settings/settings.json"), R"({"lang":"ja_JP","version":4})");
}

TEST(ApplicationContext, StopJoinsARunningCleanUp) {
  sdktest::TempBase base;
  // Enough files to make it likely that a clean-up is still busy when stop() is called.
  for (int i = 0; i < 3000; ++i) sdktest::writeFile(base / ("image/f" + std::to_string(i)), "x");
  for (int i = 0; i < 20; ++i) context().cleanDirectories(1);
  context().stop();  // returns only when the thread has ended
  // The number itself is not checked, since it depends on how far the clean-up got; it only must
  // not change afterwards.
  const auto left = std::distance(sdktest::fs::directory_iterator(base / "image"),
                                  sdktest::fs::directory_iterator());
  // Whatever was left stays left: nothing runs behind our back any more.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(std::distance(sdktest::fs::directory_iterator(base / "image"),
                          sdktest::fs::directory_iterator()),
            left);
}
