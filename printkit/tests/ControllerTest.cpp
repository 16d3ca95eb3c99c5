/*
 * Drives the SDK controller through its life cycle: requests before the start, a start with good
 * and bad configurations, the clean-up of the image folder, and the end. The controller, the
 * configuration, the application context and the wrapper are single instances shared by the tests
 * in the process, so a test that needs an unstarted SDK ends it first. InitSdk also starts a
 * clean-up in the background; tests that plant files or judge the result stop it or wait for it
 * before they look.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <set>

#include "FakeWin32Wrapper.h"
#include "SdkTestSupport.h"
#include "printkit/base/ApplicationContext.h"
#include "printkit/base/SdkConfig.h"
#include "printkit/sdk/KrelController.h"

using namespace orvane::sdk::rendering;

namespace {

// The one shared instance: what a test leaves started is still started for the next.
KrelController& controller() { return KrelController::getInstance(); }

// The base folder lies one level below the temporary folder and does not exist yet, so InitSdk has
// to create it. The extra text goes in before the closing brace and must bring its own leading
// comma.
std::string configFor(const sdktest::TempDir& dir, const std::string& extra = "") {
  return R"({"basePath":")" + dir.path() + R"(/sdk","Version":1,"krelLogger":{"logLevel":1,"logChannels":2})" +
         extra + "}";
}

// Every path below `root`, folders and files.
std::set<std::string> tree(const std::string& root) {
  // Directory links are listed but not followed, which is the iterator's default; otherwise the
  // link to the root planted below would make it walk the whole file system. Only paths are
  // gathered, so a changed file content would go unnoticed.
  std::set<std::string> paths;
  for (const auto& entry : sdktest::fs::recursive_directory_iterator(root)) paths.insert(entry.path().string());
  return paths;
}

// Runs in `folder` as the current directory and returns to the old one.
struct CurrentDirectory {
  // The old folder is read in the initialiser, before the body changes the current one. As a local
  // declared after the temporary folder, the object is destroyed first and so leaves that folder
  // while it still exists.
  explicit CurrentDirectory(const std::string& folder) : old(sdktest::fs::current_path()) {
    sdktest::fs::current_path(folder);
  }
  ~CurrentDirectory() { sdktest::fs::current_path(old); }
  sdktest::fs::path old;
};

}  // namespace

TEST(Controller, EveryRequestAnswersInitErrorBeforeInitSdk) {
  controller().TermSDK();
  // The failure answer of GetVersion has one field more than the others, an empty version, so it
  // is compared on its own.
  EXPECT_EQ(controller().GetVersion(), R"({"code":2001,"message":"Init error","result":"false","version":""})");
  const std::string initError = R"({"code":2001,"message":"Init error","result":"false"})";
  EXPECT_EQ(controller().GetLanguage(), initError);
  EXPECT_EQ(controller().SetLanguage(R"({"lang":"ja_JP"})"), initError);
  EXPECT_EQ(controller().CleanUpGarbage("{}"), initError);
}

TEST(Controller, InitSdkCreatesTheBaseFolderAndAnswers) {
  sdktest::TempDir dir;
  ASSERT_TRUE(controller().InitSdk(configFor(dir)));
  const std::string sdk = dir / "sdk";
  for (const char* folder : {"image", "svgs", "settings", "log"})
    EXPECT_TRUE(sdktest::fs::is_directory(sdk + "/" + folder)) << folder;
  // Answers are compared as whole texts, so the order of the keys matters; they come in
  // alphabetical order.
  EXPECT_EQ(controller().GetVersion(), R"({"result":"true","version":"4.0.2"})");
  EXPECT_EQ(controller().SetLanguage(R"({"lang":"zh_TW"})"), R"({"result":"true"})");
  EXPECT_EQ(sdktest::readFile(sdk + "/settings/settings.json"), R"({"lang":"zh_TW","version":1})");
  EXPECT_EQ(controller().GetLanguage(), R"({"lang":"zh_TW","result":"true"})");
  // An unknown language is refused, but not without effect: the next GetLanguage answers en_US and
  // not the zh_TW set before.
  EXPECT_EQ(controller().SetLanguage(R"({"lang":"xx_XX"})"),
            R"({"code":2002,"message":"Argument error","result":"false"})");
  EXPECT_EQ(controller().GetLanguage(), R"({"lang":"en_US","result":"true"})");
  // Arguments that are not JSON answer the argument failure; nothing escapes.
  EXPECT_EQ(controller().SetLanguage("not json"), R"({"code":2002,"message":"Argument error","result":"false"})");
  EXPECT_EQ(controller().CleanUpGarbage(""), R"({"code":2002,"message":"Argument error","result":"false"})");
  EXPECT_TRUE(controller().TermSDK());
  EXPECT_EQ(controller().GetLanguage(), R"({"code":2001,"message":"Init error","result":"false"})");
}

TEST(Controller, InitSdkRefusesConfigurationsWithoutAUsableBaseFolderAndTouchesNothing) {
  controller().TermSDK();
  sdktest::TempDir dir;
  // The folders an old fallback would have cleaned: the current directory's
  // and those below a relative base path.
  for (const char* planted : {"image/photo.jpg", "image/album/p.jpg", "svgs/layout.svg", "rel/sdk/image/photo.jpg",
                              "rel/sdk/svgs/layout.svg"})
    sdktest::writeFile(dir / planted, "keep");
  sdktest::fs::create_directory_symlink("/", dir / "root-link");
  // With this as the current folder, the relative base paths in the cases point at the planted
  // files, so a clean-up that accepted one would show in the tree.
  const CurrentDirectory inside(dir.path());
  const std::string sdk = dir / "sdk";
  // Takes raw JSON, quotes included, so that numbers and arrays can stand in for the path as well.
  const auto withBase = [](const std::string& value) { return R"({"basePath":)" + value + "}"; };
  // The base path here is a good one, so the log file name alone has to cause the refusal.
  const auto withLogName = [&](const std::string& value) {
    return R"({"basePath":")" + sdk + R"(","krelLogger":{"logFileName":)" + value + "}}";
  };
  struct Case { const char* label; std::string config; };
  const Case cases[] = {
      {"not JSON", R"({"basePath":")" + sdk},
      {"empty", ""},
      {"an array", "[]"},
      {"a text", R"("/tmp")"},
      {"null", "null"},
      {"no basePath", R"({"Version":1})"},
      {"a number", withBase("5")},
      {"an array of paths", withBase(R"([")" + sdk + R"("])")},
      {"the empty path", withBase(R"("")")},
      {"the root", withBase(R"("/")")},
      {"the root twice", withBase(R"("//")")},
      {"the root through ..", withBase("\"" + dir.path() + "/../../..\"")},
      {"a link to the root", withBase("\"" + (dir / "root-link") + "\"")},
      {"relative", withBase(R"("rel/sdk")")},
      {"the current folder", withBase(R"(".")")},
      {"a zero byte", withBase("\"" + sdk + "\\u0000x\"")},
      {"log name going up", withLogName(R"("../escaped")")},
      {"log name with a folder", withLogName(R"("sub/name")")},
      {"log name with a backslash", withLogName(R"("sub\\name")")},
      {"log name ..", withLogName(R"("..")")},
      {"empty log name", withLogName(R"("")")},
      {"log name with a zero byte", withLogName(R"("a\u0000b")")},
  };
  // Taken after the planting and before the first case. Each refusal is compared with this same
  // state, so a folder left behind by one case is caught.
  const std::set<std::string> before = tree(dir.path());
  // A refused configuration must not replace the one held before, not even in part.
  const std::string document = CSdkConfig::getInstance().toString();
  // The machine may have folders of these names in its root already, so their presence is recorded
  // and compared rather than forbidden.
  std::set<std::string> rootFolders;
  for (const char* folder : {"/image", "/svgs", "/settings", "/log"})
    if (sdktest::exists(folder)) rootFolders.insert(folder);
  for (const Case& c : cases) {
    EXPECT_FALSE(controller().InitSdk(c.config)) << c.label;
    EXPECT_FALSE(controller().isInitialised()) << c.label;
    EXPECT_EQ(tree(dir.path()), before) << c.label;
    EXPECT_EQ(CSdkConfig::getInstance().toString(), document) << c.label;
  }
  for (const char* folder : {"/image", "/svgs", "/settings", "/log"})
    EXPECT_EQ(sdktest::exists(folder), rootFolders.count(folder) == 1) << folder;
  EXPECT_EQ(controller().GetVersion(), R"({"code":2001,"message":"Init error","result":"false","version":""})");
}

TEST(Controller, CleanUpGarbageRefusesModesItDoesNotKnow) {
  sdktest::TempDir dir;
  ASSERT_TRUE(controller().InitSdk(configFor(dir)));
  CApplicationContext::getInstance().stop();  // the run of InitSdk is over
  // Planted after the stop, so only the requests below could remove it.
  sdktest::writeFile(dir / "sdk/image/stale.jpg", "x");
  // 4294967296 is 2 to the power of 32 and would become 0 if it were cut to 32 bits; the last
  // value is a text, not a number. Each has to be refused before the mode is used.
  for (const char* mode : {"2", "-1", "7", "4294967296", R"("3")"}) {
    EXPECT_EQ(controller().CleanUpGarbage(std::string(R"({"cleanUpMode":)") + mode + "}"),
              R"({"code":2002,"message":"Argument error","result":"false"})")
        << mode;
  }
  controller().TermSDK();
  EXPECT_TRUE(sdktest::exists(dir / "sdk/image/stale.jpg"));
}

TEST(Controller, CleanUpGarbageHonoursTheSwitch) {
  // The first round leaves the clean-up request enabled, the second switches it off. Both get the
  // same answer, so only the files tell the rounds apart.
  for (const char* extra : {"", R"(,"disableCleanUpGarbageAPI":1)"}) {
    sdktest::TempDir dir;
    ASSERT_TRUE(controller().InitSdk(configFor(dir, extra)));
    CApplicationContext::getInstance().stop();  // the run of InitSdk is over
    sdktest::writeFile(dir / "sdk/image/stale.jpg", "x");
    sdktest::writeFile(dir / "sdk/image/asis_keep.jpg", "x");
    EXPECT_EQ(controller().CleanUpGarbage(R"({"cleanUpMode":1})"), R"({"result":"true"})");
    const bool enabled = std::string(extra).empty();
    CApplicationContext::getInstance().waitIdle();  // a run it started has ended
    controller().TermSDK();
    // Enabled, the stale file must be gone; switched off, it must still be there. The asis_ file
    // stays in both rounds.
    EXPECT_EQ(sdktest::exists(dir / "sdk/image/stale.jpg"), !enabled) << extra;
    EXPECT_TRUE(sdktest::exists(dir / "sdk/image/asis_keep.jpg")) << extra;
  }
}

TEST(Controller, ImageRequestsWaitForTheFirstCleanUp) {
  // The names in the last braces are the fields a refusal repeats with an empty value, hence the
  // empty imageId in the gate's answer.
  const KrelController::RequestKind image{"CreateImage", "parameter", nullptr, true, {"imageId"}};
  sdktest::TempDir dir;
  ASSERT_TRUE(controller().InitSdk(configFor(dir)));
  // The body only returns a marker, so the answer tells whether the request got past the gate.
  auto run = [&] { return controller().Request(image, "{}", [] { return std::string("ran"); }); };
  // The first clean-up may end at any moment: an answer that ran must have
  // found it ended, one that did not must be the gate's.
  const std::string early = run();
  if (early == "ran") {
    EXPECT_TRUE(CApplicationContext::getInstance().isReady());
  } else {
    EXPECT_EQ(early, R"({"code":2001,"imageId":"","message":"Init error","result":"false"})");
  }
  CApplicationContext::getInstance().waitIdle();
  // With the context idle the first clean-up has ended, so from here the outcome is certain.
  EXPECT_EQ(run(), "ran");
  controller().TermSDK();
}

TEST(Controller, InjectedWrapperIsKeptByInitAndDestroyedByTerm) {
  controller().TermSDK();
  // Has to outlive the wrapper, which counts its own destruction through this pointer.
  std::atomic<int> destroyed{0};
  // A plain new because setInstance takes the object over; TermSDK destroys it, and the test must
  // not delete it.
  auto* fake = new sdktest::FakeWin32Wrapper(&destroyed);
  fake->localeName = "ko-KR";
  wrapper::CWin32APIWrapper::setInstance(fake);
  sdktest::TempDir dir;
  ASSERT_TRUE(controller().InitSdk(configFor(dir)));
  EXPECT_EQ(wrapper::CWin32APIWrapper::getInstance(), fake);
  // An empty language selects the one of the system: the wrapper's ko-KR is answered as ko_KR.
  EXPECT_EQ(controller().SetLanguage(R"({"lang":""})"), R"({"result":"true"})");
  EXPECT_EQ(controller().GetLanguage(), R"({"lang":"ko_KR","result":"true"})");
  EXPECT_EQ(destroyed.load(), 0);
  controller().TermSDK();
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_FALSE(wrapper::CWin32APIWrapper::hasInstance());
}
