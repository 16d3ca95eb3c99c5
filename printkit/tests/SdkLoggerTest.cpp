/*
 * Drives the shared logger through its channels, thresholds and clean-up, and reads the resulting
 * files back. Each test creates its temporary base folder before it initializes the logger, since
 * the log folder lies below that base. The logger outlives the tests, so each one sets it up anew.
 * Text is read only after shutdown, so the checks do not depend on when lines reach the disk.
 */
#include <gtest/gtest.h>
#include <unistd.h>


#include "SdkTestSupport.h"
#include "printkit/base/SdkLogger.h"

using orvane::sdk::rendering::util::CSdkLogger;

namespace {

// "2024-05-01T13:45:12+09:00" at the start of `line`
bool startsWithTimeStamp(const std::string& line) {
  // In the shape, d stands for any digit and + for either sign of the zone offset; all other
  // characters must match exactly.
  const std::string shape = "dddd-dd-ddTdd:dd:dd+dd:dd";
  if (line.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const char c = line[i];
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c))
                        : shape[i] == '+' ? (c != '+' && c != '-') : c != shape[i])
      return false;
  }
  return true;
}

std::string logText(const sdktest::TempDir& base) {
  std::string all;
  // Directory order is unspecified, so the joined text has a dependable order only when there is a
  // single file.
  for (const auto& entry : sdktest::fs::directory_iterator(base / "log")) all += sdktest::readFile(entry.path());
  return all;
}

}  // namespace

TEST(SdkLogger, LinesFollowThePatternWithCrLf) {
  sdktest::TempBase base;
  auto& logger = CSdkLogger::getInstance();
  ASSERT_TRUE(logger.initialize("Logger", 4, 2, "KRELSDK"));
  EXPECT_TRUE(logger.log("util/FileUtil.cpp", 73, 5, "said \"%s\"", "no"));
  // A level below the threshold is dropped but still counts as success, while the unknown level 6
  // is refused.
  EXPECT_TRUE(logger.log("a.cpp", 1, 3, "below the threshold"));
  EXPECT_TRUE(logger.log("a.cpp", 2, 4, "warned"));
  EXPECT_FALSE(logger.log("a.cpp", 3, 6, "no such level"));
  logger.shutdown();

  std::vector<std::string> names;
  for (const auto& e : sdktest::fs::directory_iterator(base / "log")) names.push_back(e.path().filename());
  ASSERT_EQ(names.size(), 1u);
  // The date varies from day to day, so only the length of the name is compared.
  EXPECT_EQ(names[0].size(), std::string("KRELSDK_2024-05-01.log").size());
  EXPECT_EQ(names[0].rfind("KRELSDK_", 0), 0u) << names[0];
  EXPECT_EQ(names[0].substr(names[0].size() - 4), ".log");

  const std::string text = logText(base);
  const std::string pid = std::to_string(::getpid());
  // Quotes inside the message are written as they are, without escaping.
  const std::string first = ",E,util/FileUtil.cpp,73,\"said \"no\"\"\r\n";
  EXPECT_TRUE(startsWithTimeStamp(text)) << text;
  // The process id must follow the time stamp directly, so the match starts at the stamp's length.
  EXPECT_EQ(text.find("," + pid + first), std::string("2024-05-01T13:45:12+09:00").size()) << text;
  EXPECT_EQ(text.find("below the threshold"), std::string::npos);
  EXPECT_NE(text.find(",W,a.cpp,2,\"warned\"\r\n"), std::string::npos);
}

TEST(SdkLogger, LongMessagesAreCutBelowLevelFive) {
  sdktest::TempBase base;
  auto& logger = CSdkLogger::getInstance();
  ASSERT_TRUE(logger.initialize("Logger", 1, 2, "CUT"));
  const std::string big(2000, 'm');
  logger.log("x", 1, 3, "%s", big.c_str());
  logger.log("x", 2, 5, "%s", big.c_str());
  logger.shutdown();
  const std::string text = logText(base);
  // Level 3 keeps 1024 of the 2000 characters and adds a mark; level 5 keeps them all.
  EXPECT_NE(text.find(",x,1,\"" + std::string(1024, 'm') + " ...\"\r\n"), std::string::npos);
  EXPECT_NE(text.find(",x,2,\"" + big + "\"\r\n"), std::string::npos);
}

TEST(SdkLogger, ChannelRules) {
  sdktest::TempBase base;
  auto& logger = CSdkLogger::getInstance();
  // With channel 0 no file name is needed, and logging succeeds without creating a folder.
  EXPECT_TRUE(logger.initialize("Logger", 5, 0, nullptr));
  EXPECT_TRUE(logger.log("x", 1, 5, "dropped"));
  EXPECT_FALSE(sdktest::exists(base / "log"));
  // The file channel needs a name.
  EXPECT_FALSE(logger.initialize("Logger", 5, 2, ""));
  // A file name is one name inside "log", never a way out of it.
  for (const char* name : {"../UP", "sub/K", "sub\\K", "..", "c:K"}) {
    EXPECT_FALSE(logger.initialize("Logger", 5, 3, name)) << name;
    EXPECT_FALSE(sdktest::exists(base / "log")) << name;
  }
  // The refused calls above leave no logger behind, so even a valid level fails.
  EXPECT_FALSE(logger.log("x", 1, 5, "no logger"));
  EXPECT_FALSE(logger.initialize("", 5, 1, "K"));
  EXPECT_FALSE(logger.initialize("Logger", 5, 4, "K"));
  EXPECT_TRUE(logger.initialize("Logger", 5, 1, nullptr));
  EXPECT_FALSE(sdktest::exists(base / "log"));
  // Leaves the shared logger silent for whatever runs next.
  logger.initialize("Logger", 5, 0, nullptr);
}

TEST(SdkLogger, PruningKeepsTheSevenNewest) {
  sdktest::TempBase base;
  for (int day = 1; day <= 10; ++day) {
    char name[64];
    // Two-digit days make name order and date order agree.
    std::snprintf(name, sizeof name, "KRELSDK_2024-05-%02d.log", day);
    sdktest::writeFile(base / (std::string("log/") + name), "x");
  }
  sdktest::writeFile(base / "log/OTHER_2024-01-01.log", "x");
  sdktest::writeFile(base / "log/notes.txt", "x");
  auto& logger = CSdkLogger::getInstance();
  // Console only, so that no file of today joins the ten.
  ASSERT_TRUE(logger.initialize("Logger", 5, 1, nullptr));
  logger.deleteOldLogFiles("KRELSDK");
  logger.shutdown();
  for (int day = 1; day <= 10; ++day) {
    char name[64];
    std::snprintf(name, sizeof name, "log/KRELSDK_2024-05-%02d.log", day);
    // Ten files less the seven newest leaves days 1 to 3 to be deleted.
    EXPECT_EQ(sdktest::exists(base / name), day >= 4) << name;
  }
  EXPECT_TRUE(sdktest::exists(base / "log/OTHER_2024-01-01.log"));
  EXPECT_TRUE(sdktest::exists(base / "log/notes.txt"));
}
