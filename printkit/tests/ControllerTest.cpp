#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeWin32Wrapper.h"
#include "SdkTestSupport.h"
#include "printkit/foundation/context/ApplicationContext.h"
#include "printkit/job/KrelController.h"

using namespace orvane::sdk::rendering;

namespace {

KrelController& controller() { return KrelController::getInstance(); }

std::string configFor(const sdktest::TempDir& dir, const std::string& extra = "") {
  return R"({"basePath":")" + dir.path() + R"(/sdk","Version":1,"krelLogger":{"logLevel":1,"logChannels":2})" +
         extra + "}";
}

void waitReady() {
  for (int i = 0; i < 500 && !CApplicationContext::getInstance().isReady(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

TEST(Controller, EveryRequestAnswersInitErrorBeforeInitSdk) {
  controller().TermSDK();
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
  EXPECT_EQ(controller().GetVersion(), R"({"result":"true","version":"4.0.2"})");
  EXPECT_EQ(controller().SetLanguage(R"({"lang":"zh_TW"})"), R"({"result":"true"})");
  EXPECT_EQ(sdktest::readFile(sdk + "/settings/settings.json"), R"({"lang":"zh_TW","version":1})");
  EXPECT_EQ(controller().GetLanguage(), R"({"lang":"zh_TW","result":"true"})");
  EXPECT_EQ(controller().SetLanguage(R"({"lang":"xx_XX"})"),
            R"({"code":2002,"message":"Argument error","result":"false"})");
  EXPECT_EQ(controller().GetLanguage(), R"({"lang":"en_US","result":"true"})");
  // Arguments that are not JSON answer the argument failure; nothing escapes.
  EXPECT_EQ(controller().SetLanguage("not json"), R"({"code":2002,"message":"Argument error","result":"false"})");
  EXPECT_EQ(controller().CleanUpGarbage(""), R"({"code":2002,"message":"Argument error","result":"false"})");
  EXPECT_TRUE(controller().TermSDK());
  EXPECT_EQ(controller().GetLanguage(), R"({"code":2001,"message":"Init error","result":"false"})");
}

TEST(Controller, CleanUpGarbageHonoursTheSwitch) {
  for (const char* extra : {"", R"(,"disableCleanUpGarbageAPI":1)"}) {
    sdktest::TempDir dir;
    ASSERT_TRUE(controller().InitSdk(configFor(dir, extra)));
    CApplicationContext::getInstance().stop();  // the run of InitSdk is over
    sdktest::writeFile(dir / "sdk/image/stale.jpg", "x");
    sdktest::writeFile(dir / "sdk/image/asis_keep.jpg", "x");
    EXPECT_EQ(controller().CleanUpGarbage(R"({"cleanUpMode":1})"), R"({"result":"true"})");
    const bool enabled = std::string(extra).empty();
    for (int i = 0; i < 500 && sdktest::exists(dir / "sdk/image/stale.jpg"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(enabled ? 2 : 1));
    controller().TermSDK();
    EXPECT_EQ(sdktest::exists(dir / "sdk/image/stale.jpg"), !enabled) << extra;
    EXPECT_TRUE(sdktest::exists(dir / "sdk/image/asis_keep.jpg")) << extra;
  }
}

TEST(Controller, ImageRequestsWaitForTheFirstCleanUp) {
  const KrelController::RequestKind image{"CreateImage", "parameter", nullptr, true, {"imageId"}};
  sdktest::TempDir dir;
  ASSERT_TRUE(controller().InitSdk(configFor(dir)));
  auto run = [&] { return controller().Request(image, "{}", [] { return std::string("ran"); }); };
  // The first clean-up may end at any moment: an answer that ran must have
  // found it ended, one that did not must be the gate's.
  const std::string early = run();
  if (early == "ran") {
    EXPECT_TRUE(CApplicationContext::getInstance().isReady());
  } else {
    EXPECT_EQ(early, R"({"code":2001,"imageId":"","message":"Init error","result":"false"})");
  }
  waitReady();
  EXPECT_EQ(run(), "ran");
  controller().TermSDK();
}

TEST(Controller, InjectedWrapperIsKeptByInitAndDestroyedByTerm) {
  controller().TermSDK();
  std::atomic<int> destroyed{0};
  auto* fake = new sdktest::FakeWin32Wrapper(&destroyed);
  fake->localeName = "ko-KR";
  wrapper::CWin32APIWrapper::setInstance(fake);
  sdktest::TempDir dir;
  ASSERT_TRUE(controller().InitSdk(configFor(dir)));
  EXPECT_EQ(wrapper::CWin32APIWrapper::getInstance(), fake);
  EXPECT_EQ(controller().SetLanguage(R"({"lang":""})"), R"({"result":"true"})");
  EXPECT_EQ(controller().GetLanguage(), R"({"lang":"ko_KR","result":"true"})");
  EXPECT_EQ(destroyed.load(), 0);
  controller().TermSDK();
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_FALSE(wrapper::CWin32APIWrapper::hasInstance());
}
