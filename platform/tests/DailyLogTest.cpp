/*
 * Drives the daily log sink through setup, logging, pruning and shutdown, once for each of two
 * configurations that differ in line end, escaping and pruning rule. A test hands the logger a
 * folder object backed by a real temporary directory, logs through a small variadic helper, and
 * then reads the resulting file back as bytes. Setup has to come before logging, and a failed
 * setup or a shutdown leaves a logger that answers false. The fixture creates only the parent
 * directory, so whether the log folder exists shows what the sink itself did.
 */
#include "platform/log/DailyLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
// GCC 12 warns falsely inside <regex>; clang knows no such warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

using platform::log::DailyLog;
using platform::log::DailyLogStyle;
namespace fs = std::filesystem;

namespace {

// The two libraries' configurations: line end, escaping and pruning rule, and
// the folder and file name each uses.
struct Config {
  const char* label;
  DailyLogStyle style;
  const char* folder;
  const char* fileName;
  // How the message `say "hi"` CR LF `x` stands between the line's quotes.
  const char* shown;
};

// The two expected texts show the escaping rule: the first is a raw string, so its backslashes, r
// and n are literal characters in the file, while the second holds real quotes, a real CR and a
// real LF.
const Config kConfigs[] = {
    {"DataManager", {"\n", true, true}, "logs", "app", R"(say \"hi\"\r\nx)"},
    {"Sdk", {"\r\n", false, false}, "log", "KRELSDK", "say \"hi\"\r\nx"},
};

class DirFolder final : public platform::log::LogFolder {
 public:
  explicit DirFolder(fs::path path) : path_(std::move(path)) {}
  // The answer comes from is_directory and not from the error code, so a folder that already
  // exists counts as success and a path below a plain file counts as failure.
  bool create() override {
    std::error_code ec;
    fs::create_directories(path_, ec);
    return fs::is_directory(path_, ec);
  }
  std::string join(const std::string& fileName) override { return (path_ / fileName).string(); }
  // With the error code a folder that does not exist gives an empty list instead of an exception,
  // which dailyText then reports as "<0 files>".
  std::vector<std::string> list() override {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(path_, ec)) names.push_back(e.path().filename().string());
    return names;
  }
  void remove(const std::string& name) override { fs::remove(path_ / name); }

 private:
  fs::path path_;
};

// Binary mode keeps CR LF as it stands in the file, which the line-end comparisons depend on. A
// file that cannot be opened reads as empty.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Turns a variadic call into the va_list that vlog takes. The result is held in a variable because
// va_end has to run before the return.
bool log(DailyLog& log, const char* source, int line, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool written = log.vlog(source, line, level, format, args);
  va_end(args);
  return written;
}

class DailyLogTest : public ::testing::TestWithParam<Config> {
 protected:
  // Only the root is made here. The log folder below it is left to the logger, so tests can check
  // that it appears only when a daily file is really wanted.
  void SetUp() override { fs::create_directories(root); }
  void TearDown() override { fs::remove_all(root); }
  std::string fileName() const { return GetParam().fileName; }
  // The one file in the folder: the sink's "<fileName>_YYYY-MM-DD.log".
  std::string dailyText() {
    const std::vector<std::string> names = dir.list();
    // A wrong number of files comes back as a marker text, so the caller's comparison fails and
    // prints the count.
    if (names.size() != 1) return "<" + std::to_string(names.size()) + " files>";
    EXPECT_TRUE(std::regex_match(names[0], std::regex(fileName() + R"(_\d{4}-\d\d-\d\d\.log)"))) << names[0];
    return slurp(folder / names[0]);
  }

  // The order of these members matters: folder is built from root and dir from folder, and members
  // are initialized in the order of their declaration. The process id keeps parallel runs apart.
  const fs::path root = fs::temp_directory_path() / ("dailylog-" + std::to_string(::getpid()));
  const fs::path folder = root / GetParam().folder;
  DirFolder dir{folder};
  DailyLog logger{GetParam().style};
};

}  // namespace

TEST_P(DailyLogTest, LinesFollowThePatternAndEndAsConfigured) {
  ASSERT_TRUE(logger.setup("Log", 4, DailyLog::kDailyFile, fileName().c_str(), dir));
  EXPECT_TRUE(log(logger, "util/FileUtil.cpp", 73, 5, "say \"%s\"\r\nx", "hi"));
  // With a threshold of 4, level 3 is dropped but still answers true, since nothing failed. Level
  // 6 is outside the range and answers false. Neither may leave a line in the file.
  EXPECT_TRUE(log(logger, "a.cpp", 1, 3, "below the threshold"));
  EXPECT_TRUE(log(logger, "a.cpp", 2, 4, "warned"));
  EXPECT_FALSE(logger.write("a.cpp", 3, 6, "no such level"));

  // The time differs on every run, so a stamp such as 2024-05-01T12:00:00+02:00 with its comma
  // becomes "<t>," before the whole file is compared.
  const std::string stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d,)";
  const std::string text = std::regex_replace(dailyText(), std::regex(stamp), "<t>,");
  const std::string pid = std::to_string(::getpid());
  const std::string eol = GetParam().style.lineEnd;
  EXPECT_EQ(text, "<t>," + pid + ",E,util/FileUtil.cpp,73,\"" + GetParam().shown + "\"" + eol +  //
                      "<t>," + pid + ",W,a.cpp,2,\"warned\"" + eol);
}

TEST_P(DailyLogTest, MessagesBelowErrorAreCutAfter1024Characters) {
  ASSERT_TRUE(logger.setup("Log", 1, DailyLog::kDailyFile, fileName().c_str(), dir));
  // These lengths sit on both sides of the limit: 1024 characters pass unchanged, 1025 lose the
  // last one and gain " ...", and 5000 at level 5 stay whole.
  const std::string exact(1024, 'a'), longer(1025, 'b'), error(5000, 'c');
  log(logger, "s", 1, 3, "%s", exact.c_str());
  log(logger, "s", 2, 2, "%s", longer.c_str());
  log(logger, "s", 3, 5, "%s", error.c_str());
  const std::string text = dailyText();
  const std::string eol = GetParam().style.lineEnd;
  EXPECT_NE(text.find(",s,1,\"" + exact + "\"" + eol), std::string::npos);
  EXPECT_NE(text.find(",s,2,\"" + std::string(1024, 'b') + " ...\"" + eol), std::string::npos);
  EXPECT_NE(text.find(",s,3,\"" + error + "\"" + eol), std::string::npos);
}

TEST_P(DailyLogTest, ChannelsNamesAndFolderDecideWhetherItLogs) {
  const std::string file = fileName();
  const char* name = file.c_str();
  // Without a channel setup succeeds, needs no file name and creates no folder. The console alone
  // does not need a name either.
  EXPECT_TRUE(logger.setup("Log", 5, 0, nullptr, dir));
  EXPECT_TRUE(log(logger, "s", 1, 5, "logging off answers true"));
  EXPECT_TRUE(logger.setup("Log", 5, DailyLog::kConsole, nullptr, dir));
  EXPECT_FALSE(fs::exists(folder));

  EXPECT_FALSE(logger.setup("Log", 5, DailyLog::kDailyFile, "", dir));
  EXPECT_FALSE(logger.setup("Log", 5, DailyLog::kDailyFile, nullptr, dir));
  // A file name is one name inside the folder, never a way out of it.
  for (const char* outside : {"../up", "sub/x", "sub\\x", "..", "c:x"})
    EXPECT_FALSE(logger.setup("Log", 5, DailyLog::kConsole | DailyLog::kDailyFile, outside, dir)) << outside;
  EXPECT_FALSE(fs::exists(folder));
  // The console setup above had succeeded, so this false shows that a later refused setup also
  // takes away the logger that was there before.
  EXPECT_FALSE(log(logger, "s", 1, 5, "no logger"));
  EXPECT_FALSE(logger.setup("", 5, DailyLog::kConsole, name, dir));
  EXPECT_FALSE(logger.setup("Log", 5, 4, name, dir));
  EXPECT_FALSE(logger.write("s", 1, 5, "no logger"));

  // A plain file stands where a parent directory is needed, so the folder cannot be created and
  // setup has to report that.
  std::ofstream(root / "plain") << "x";
  DirFolder underAFile(root / "plain" / "log");
  EXPECT_FALSE(logger.setup("Log", 5, DailyLog::kDailyFile, name, underAFile));

  // Levels 0 and 6 are accepted but switch writing off. The empty text also proves that the file
  // was made, because a missing one would read as "<0 files>".
  for (int level : {0, 6}) {
    ASSERT_TRUE(logger.setup("Log", level, DailyLog::kDailyFile, name, dir));
    EXPECT_TRUE(log(logger, "s", 1, 5, "never"));
    EXPECT_EQ(dailyText(), "") << level;
  }
  logger.shutdown();
  EXPECT_FALSE(logger.write("s", 1, 5, "after shutdown"));
}

TEST_P(DailyLogTest, PruningKeepsTheSevenNewestDailyFiles) {
  const bool exact = GetParam().style.exactDailyNames;
  const auto daily = [&](int day) {
    return fileName() + "_2024-05-" + (day < 10 ? "0" : "") + std::to_string(day) + ".log";
  };
  fs::create_directories(folder);
  for (int day = 1; day <= 10; ++day) std::ofstream(folder / daily(day)) << "x";
  // Only the loose rule counts a name that merely holds "<fileName>_" and ".log";
  // it sorts last, so it is the first one deleted.
  const std::string stranger = "0_" + fileName() + "_2020-01-01.log";
  for (const std::string& other : {std::string("other.log"), fileName() + "_notes.txt", stranger})
    std::ofstream(folder / other) << "keep";

  // No setup has run yet, so all ten daily files and the three others must survive.
  logger.prune(fileName().c_str(), dir);
  EXPECT_EQ(dir.list().size(), 13u) << "logging off prunes nothing";
  // Console only, so that no file of today joins the ten.
  ASSERT_TRUE(logger.setup("Log", 5, DailyLog::kConsole, nullptr, dir));
  logger.prune(fileName().c_str(), dir);
  // Both rules keep days 4 to 10. The exact rule counts ten files and deletes days 1 to 3; the
  // loose rule counts eleven and deletes the stranger as well, which makes four.
  for (int day = 1; day <= 10; ++day) EXPECT_EQ(fs::exists(folder / daily(day)), day >= 4) << daily(day);
  EXPECT_TRUE(fs::exists(folder / "other.log"));
  EXPECT_TRUE(fs::exists(folder / (fileName() + "_notes.txt")));
  EXPECT_EQ(fs::exists(folder / stranger), exact);
}

// The label becomes part of the test's name, so each one has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Libraries, DailyLogTest, ::testing::ValuesIn(kConfigs),
                         [](const auto& info) { return std::string(info.param.label); });
