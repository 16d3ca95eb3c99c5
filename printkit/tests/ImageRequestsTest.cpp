/*
 * Drives the process-wide KrelController with JSON request texts and checks its answers before
 * InitSdk, after it, and while a cancel flag file exists. Each test initialises the controller on
 * its own temporary directory and ends with TermSDK, because the tests share one instance. The
 * flag's path comes from the settings given to InitSdk, and even an empty file there turns a valid
 * shrink request into a cancelled one.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ImagingFixtures.h"
#include "SdkTestSupport.h"
#include "printkit/base/SettingsManager.h"
#include "printkit/sdk/KrelController.h"

namespace fx = imagingfixtures;
using namespace orvane::sdk::rendering;
using Json = nlohmann::json;

namespace {

KrelController& controller() { return KrelController::getInstance(); }

// Json::array makes the one-image list explicit, where nlohmann would otherwise have to infer
// array or object from the nested braces.
std::string request(const std::string& photo) {
  return Json{{"targetSize", {{"maxPixelSize", 16000000}, {"maxImageNum", 4}, {"shrinkRatio", 90}}},
              {"imageList", Json::array({{{"imageId", "a"}, {"imagePath", photo}}})},
              {"paperPixelSize", 20000000}}
      .dump();
}

}  // namespace

TEST(ImageRequests, ShrinkAndRenderingAnswerByTheFrame) {
  // An earlier test may have left the shared instance initialised, so it is shut down before the
  // 2001 answers are checked.
  controller().TermSDK();
  EXPECT_EQ(controller().GetShrinkImages("{}"), R"({"code":2001,"message":"Init error","result":"false"})");
  EXPECT_EQ(controller().Rendering("a", "b", "c"),
            R"({"code":2001,"message":"Init error","path":"","result":"false","thumbnailData":""})");

  sdktest::TempDir dir;
  ASSERT_TRUE(controller().InitSdk(R"({"basePath":")" + dir.path() +
                                   R"(/sdk","imagepress":{"cancelRenderingFilePath":"/cancel.flag"}})"));
  // No wait for the first clean-up: the request reaches its operation at once.
  EXPECT_EQ(controller().GetShrinkImages(R"({"targetSize":{"maxPixelSize":1,"maxImageNum":1,"shrinkRatio":50},)"
                                         R"("imageList":[],"paperPixelSize":0})"),
            R"({"imageList":[],"result":"true","totalSize":0})");
  // The same three arguments gave 2001 above, so the initialisation check wins over the failure
  // they cause themselves.
  EXPECT_EQ(controller().Rendering("a", "b", "c"),
            R"({"code":2021,"message":"System error","path":"","result":"false","thumbnailData":""})");
  EXPECT_EQ(controller().GetShrinkImages("not json"), R"({"code":2002,"message":"Argument error","result":"false"})");

  const std::string photo = dir / "photo.jpg";
  fx::writeFile(photo, fx::jpeg(40, 30));
  const std::string flag = CSettingsManager::GetCancelRenderingFilePath();
  EXPECT_EQ(flag, dir / "sdk/cancel.flag");
  sdktest::writeFile(flag, "");
  EXPECT_EQ(controller().GetShrinkImages(request(photo)),
            R"({"code":1008,"message":"Rendering cancelled.","result":"false"})");
  // The identical request succeeds once the file is gone, so a cancellation is not remembered.
  sdktest::fs::remove(flag);
  EXPECT_EQ(Json::parse(controller().GetShrinkImages(request(photo)))["result"], "true");
  controller().TermSDK();
}

TEST(ImageRequests, WithoutAConfiguredFlagNothingIsCancelled) {
  sdktest::TempDir dir;
  ASSERT_TRUE(controller().InitSdk(R"({"basePath":")" + dir.path() + R"(/sdk"})"));
  fx::writeFile(dir / "photo.jpg", fx::jpeg(40, 30));
  EXPECT_FALSE(CSettingsManager::IsRenderingCancelled());
  EXPECT_EQ(Json::parse(controller().GetShrinkImages(request(dir / "photo.jpg")))["result"], "true");
  controller().TermSDK();
}
