/*
 * Checks how configuration text in JSON becomes typed values, and when a caller's default
 * survives. The configuration is one shared instance, so each read parses its text first and then
 * asks the getters. Every getter is handed a variable that already holds its default, which makes
 * a refused or missing value visible as an unchanged one.
 */
#include <gtest/gtest.h>

#include "printkit/base/SdkConfig.h"

using orvane::sdk::rendering::CSdkConfig;

namespace {

// These are the defaults that the first test expects to find again.
struct Read {
  int32_t level = 5, channels = 2, disable = 0, quality = 90, subsampling = 0;
  std::string fileName = "KRELSDK", basePath, cancel;
  uint64_t split = 4294967296ull, diskFull = 0, sizeLimit = 8000000;
};

Read readAll(const std::string& config) {
  CSdkConfig::getInstance().parse(config);
  Read r;
  CSdkConfig::getLoggerInt("logLevel", r.level);
  CSdkConfig::getLoggerInt("logChannels", r.channels);
  CSdkConfig::getLoggerString("logFileName", r.fileName);
  CSdkConfig::getInt("disableCleanUpGarbageAPI", r.disable);
  CSdkConfig::getString("basePath", r.basePath);
  CSdkConfig::getUInt64("splitJobThreshold", r.split);
  CSdkConfig::getRenderingSectionString("cancelRenderingFilePath", r.cancel);
  CSdkConfig::getCreateImageInt("jpegQuality", r.quality);
  CSdkConfig::getCreateImageInt("jpegSubSampling", r.subsampling);
  CSdkConfig::getCreateImageUInt64("diskFullLimit", r.diskFull);
  CSdkConfig::getCreateImageUInt("sizeLimitDefault", r.sizeLimit);
  return r;
}

}  // namespace

TEST(SdkConfig, DefaultsStayForMissingOrWrongKinds) {
  // The wrong kinds cover a section that is text or a list, a boolean for an integer, a number for
  // a string, a fraction for an integer and a negative number for an unsigned value.
  for (const char* config : {"{}", R"({"krelLogger":"text","createImage":[1]})",
                             R"({"krelLogger":[],"disableCleanUpGarbageAPI":true,"basePath":7})",
                             R"({"createImage":{"jpegQuality":80.5,"diskFullLimit":-5}})"}) {
    const Read r = readAll(config);
    EXPECT_EQ(r.level, 5) << config;
    EXPECT_EQ(r.channels, 2) << config;
    EXPECT_EQ(r.fileName, "KRELSDK") << config;
    EXPECT_EQ(r.disable, 0) << config;
    EXPECT_EQ(r.basePath, "") << config;
    EXPECT_EQ(r.split, 4294967296ull) << config;
    EXPECT_EQ(r.quality, 90) << config;
    EXPECT_EQ(r.diskFull, 0u) << config;
    EXPECT_EQ(r.sizeLimit, 8000000u) << config;
  }
}

TEST(SdkConfig, ValuesAreReadFromTheirSections) {
  // Digits in a string count as a number, as with logLevel "1" and jpegQuality "80".
  const Read r = readAll(R"({"basePath":"/b","disableCleanUpGarbageAPI":1,"splitJobThreshold":77,
    "krelLogger":{"logLevel":"1","logChannels":3,"logFileName":"X"},
    "imagepress":{"cancelRenderingFilePath":"/cancel.flag"},
    "createImage":{"jpegQuality":"80","jpegSubSampling":2,"diskFullLimit":10,"sizeLimitDefault":9}})");
  EXPECT_EQ(r.basePath, "/b");
  EXPECT_EQ(r.disable, 1);
  EXPECT_EQ(r.split, 77u);
  EXPECT_EQ(r.level, 1);
  EXPECT_EQ(r.channels, 3);
  EXPECT_EQ(r.fileName, "X");
  EXPECT_EQ(r.cancel, "/cancel.flag");
  EXPECT_EQ(r.quality, 80);
  EXPECT_EQ(r.subsampling, 2);
  EXPECT_EQ(r.diskFull, 10u);
  EXPECT_EQ(r.sizeLimit, 9u);
}
