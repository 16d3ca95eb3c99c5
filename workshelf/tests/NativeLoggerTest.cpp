/*
 * Sends messages through the NativeLogger singleton into a temporary data root and reads the day's
 * file back to check line format, escaping, thresholds, file names and pruning. The fixture gives
 * the logger a new folder before each test and switches its channels off afterwards, since the
 * singleton outlives the fixture. Within a test, setup comes first: it fixes the level, channels
 * and file name that later log calls depend on.
 */
#include "workshelf/base/NativeLogger.h"

#include <gtest/gtest.h>

#include <ctime>
// GCC 12 warns falsely inside <regex>; clang knows no such warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

#include "TempDir.h"
#include "workshelf/base/LoggerHelper.h"

using orvane::workshelf::NativeLogger;
using orvane::workshelf::util::LoggerHelper;
namespace fs = std::filesystem;

namespace {

// Gives the local date as used in the daily file names. The text takes 10 characters and a
// terminator, so 16 bytes are enough.
std::string today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

struct LoggerFixture : ::testing::Test {
  TempDir root;
  NativeLogger& logger = NativeLogger::getInstance();
  fs::path file() const { return root.path() / "logs" / ("app_" + today() + ".log"); }
  void SetUp() override { logger.setLogFolder(root.str(), &LoggerHelper::getInstance()); }
  // No channels need no file name. Logging stops here because TearDown runs before the fixture's
  // members, root among them, are destroyed.
  void TearDown() override { logger.setup("Workshelf", 0, 0, nullptr); }
};

}  // namespace

TEST_F(LoggerFixture, DailyFileLinesFollowThePattern) {
  ASSERT_TRUE(logger.setup("Workshelf", 1, NativeLogger::kDailyFile, "app"));
  EXPECT_TRUE(logger.log("PovaDesktop.cpp", 42, 3, "hello %s %d", "x", 7));
  EXPECT_TRUE(logger.log("FileUtil.cpp", 7, 5, "bad"));
  const std::string text = slurp(file());
  const std::regex line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:?\d\d,\d+,I,PovaDesktop\.cpp,42,"hello x 7"\n)"
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:?\d\d,\d+,E,FileUtil\.cpp,7,"bad"\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(LoggerFixture, MessagesBelowErrorAreCutAfter1024Characters) {
  ASSERT_TRUE(logger.setup("Workshelf", 1, NativeLogger::kDailyFile, "app"));
  // 1024 characters are the longest that stay whole. With 1025 the last one is dropped and " ..."
  // follows, while the level 5 message keeps all 5000.
  const std::string exact(1024, 'a'), longer(1025, 'b'), error(5000, 'c');
  logger.log("s", 1, 3, "%s", exact.c_str());
  logger.log("s", 2, 2, "%s", longer.c_str());
  logger.log("s", 3, 5, "%s", error.c_str());
  const std::string text = slurp(file());
  EXPECT_NE(text.find(",s,1,\"" + exact + "\"\n"), std::string::npos);
  EXPECT_NE(text.find(",s,2,\"" + std::string(1024, 'b') + " ...\"\n"), std::string::npos);
  EXPECT_NE(text.find(",s,3,\"" + error + "\"\n"), std::string::npos);
}

TEST_F(LoggerFixture, AMessageCannotForgeALineOrCloseItsQuotes) {
  ASSERT_TRUE(logger.setup("Workshelf", 1, NativeLogger::kDailyFile, "app"));
  // The argument holds a quote, a backslash, a carriage return, a line feed and then what looks
  // like a second log line. Each special character must come out as a two-character escape, which
  // leaves the closing newline as the only real one.
  logger.log("s", 1, 3, "%s", "a\"b\\\r\n2025-01-01T00:00:00+00:00,1,E,x,1,\"forged");
  const std::string text = slurp(file());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find(R"(,s,1,"a\"b\\\r\n2025-01-01T00:00:00+00:00,1,E,x,1,\"forged")"), std::string::npos)
      << text;
}

TEST_F(LoggerFixture, LevelsAndChannelsDecideWhatIsWritten) {
  // With a threshold of 4, level 3 is dropped and level 4 is written. The count of one line below
  // also covers the refused level 6.
  ASSERT_TRUE(logger.setup("Workshelf", 4, NativeLogger::kDailyFile, "app"));
  logger.log("s", 1, 3, "info is below the threshold");
  logger.log("s", 2, 4, "warning");
  EXPECT_FALSE(logger.write("s", 3, 6, "no such level"));
  const std::string text = slurp(file());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;

  // setup accepts both values, yet with either of them even a level 5 message leaves no text in
  // the file.
  for (int level : {0, 6}) {
    ASSERT_TRUE(logger.setup("Workshelf", level, NativeLogger::kDailyFile, "off"));
    logger.log("s", 1, 5, "never");
    EXPECT_EQ(slurp(root.path() / "logs" / ("off_" + today() + ".log")), "");
  }

  // After a refused setup log answers false. That differs from logging switched off with 0
  // channels, where it answers true.
  EXPECT_FALSE(logger.setup("Workshelf", 1, 4, "app"));
  EXPECT_FALSE(logger.log("s", 1, 3, "silent"));
  EXPECT_FALSE(logger.setup("Workshelf", 1, NativeLogger::kDailyFile, ""));
  EXPECT_FALSE(logger.setup("Workshelf", 1, NativeLogger::kDailyFile, nullptr));
  // A file name is one name inside logs/, never a way out of it.
  for (const char* name : {"../up", "sub/app", "sub\\app", "..", "c:app"})
    EXPECT_FALSE(logger.setup("Workshelf", 1, NativeLogger::kDailyFile | NativeLogger::kConsole, name)) << name;
  // From logs/, "../up" would have led to this path in the data root.
  EXPECT_FALSE(fs::exists(root.path() / ("up_" + today() + ".log")));
  EXPECT_FALSE(logger.setup("", 1, NativeLogger::kConsole, "app"));
  EXPECT_TRUE(logger.setup("Workshelf", 1, NativeLogger::kConsole, nullptr));
  EXPECT_TRUE(logger.setup("Workshelf", 1, 0, nullptr));
  EXPECT_TRUE(logger.log("s", 1, 3, "logging off answers true"));
}

TEST_F(LoggerFixture, WithoutADataRootNoFileIsWrittenAnywhere) {
  logger.setLogFolder("", &LoggerHelper::getInstance());
  EXPECT_EQ(logger.logFolder(), "");
  EXPECT_FALSE(logger.setup("Workshelf", 1, NativeLogger::kDailyFile, "app"));
  // An empty root joined with "/logs" would name a folder at the top of the file system.
  EXPECT_FALSE(fs::exists("/logs"));
}

TEST_F(LoggerFixture, PruningKeepsTheSevenNewestDailyFilesOfItsOwnName) {
  const fs::path logs = root.path() / "logs";
  // Ten daily files are three more than are kept. The zero before one-digit days makes the names
  // sort by date.
  for (int day = 1; day <= 10; ++day) spit(logs / ("app_2024-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + ".log"), "x");
  // None of these is exactly app_, a date and .log. Two contain that form behind a longer start
  // and one continues after it, so a match not tied to both ends of the name would count them.
  for (const char* other : {"other.log", "app_notes.txt", "old_app_2020-01-01.log", "myapp_2020-01-01.log",
                            "app_2020-01-01.log.bak"})
    spit(logs / other, "keep");
  // Console output alone creates no file for today, which would otherwise be one of the seven
  // newest.
  ASSERT_TRUE(logger.setup("Workshelf", 1, NativeLogger::kConsole, nullptr));
  logger.pruneOldLogs("app");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(logs)) left.push_back(e.path().filename().string());
  // directory_iterator gives entries in no defined order, so they are sorted before the
  // comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"app_2020-01-01.log.bak", "app_2024-01-04.log", "app_2024-01-05.log",
                                            "app_2024-01-06.log", "app_2024-01-07.log", "app_2024-01-08.log",
                                            "app_2024-01-09.log", "app_2024-01-10.log", "app_notes.txt",
                                            "myapp_2020-01-01.log", "old_app_2020-01-01.log", "other.log"}));
  // An empty file name names no daily files.
  spit(logs / "_2020-01-01.log", "x");
  logger.pruneOldLogs("");
  EXPECT_TRUE(fs::exists(logs / "_2020-01-01.log"));
}
